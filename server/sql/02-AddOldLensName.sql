-- Script 2, AddOldLensName.
ALTER TABLE eyes ADD COLUMN eye_previous_lens_name text;
UPDATE updates SET last_update_number = 2;
