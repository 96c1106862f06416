-- Script 15, Addrecord_dates: the dates of the last print and the last export.
ALTER TABLE records ADD COLUMN record_print_date TEXT;
ALTER TABLE records ADD COLUMN record_export_date TEXT;
UPDATE updates SET last_update_number = 15;
