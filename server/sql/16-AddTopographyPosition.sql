-- Script 16, AddTopographyPosition: the follow-up a topography belongs to.
ALTER TABLE topographies ADD COLUMN position INTEGER NOT NULL DEFAULT 0;
UPDATE updates SET last_update_number = 16;
