-- Script 13, Add DHIV.
ALTER TABLE eyes ADD COLUMN eye_dhiv real DEFAULT null;
UPDATE updates SET last_update_number = 13;
