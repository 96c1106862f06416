-- Script 12, AddDVO.
ALTER TABLE eyes ADD COLUMN eye_dvo real DEFAULT null;
UPDATE updates SET last_update_number = 12;
