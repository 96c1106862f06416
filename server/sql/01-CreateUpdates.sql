-- Script 1, CreateUpdates: the table that records the number of the last script run.
CREATE TABLE updates (
  last_update_number INTEGER NOT NULL DEFAULT(0)
);
INSERT INTO updates (last_update_number) VALUES (1);
