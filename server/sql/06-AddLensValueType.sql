-- Script 6, AddLensValueType.
ALTER TABLE eyes_lens ADD COLUMN eyes_lens_type text NOT NULL DEFAULT '';
UPDATE eyes_lens SET eyes_lens_type = '';
UPDATE updates SET last_update_number = 6;
