-- Script 14, Add EylidTone.
ALTER TABLE eyes ADD COLUMN eye_eyelid_tone integer DEFAULT -1;
UPDATE updates SET last_update_number = 14;
