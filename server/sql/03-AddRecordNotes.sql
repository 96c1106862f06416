-- Script 3, AddRecordNotes.
ALTER TABLE records ADD COLUMN record_notes TEXT DEFAULT '';
UPDATE records SET record_notes = '';
UPDATE updates SET last_update_number = 3;
