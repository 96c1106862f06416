-- Script 18, AddColToEye.
ALTER TABLE eyes ADD COLUMN eye_other_data text DEFAULT '';
UPDATE updates SET last_update_number = 18;
