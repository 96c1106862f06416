-- Script 9, AddOptionalVisibilities.
CREATE TABLE visibilities (
  id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  lens_id integer NOT NULL REFERENCES lens (lens_id) ON DELETE CASCADE,
  op1 boolean NOT NULL DEFAULT 1, op2 boolean NOT NULL DEFAULT 1, op3 boolean NOT NULL DEFAULT 1,
  op4 boolean NOT NULL DEFAULT 1, op5 boolean NOT NULL DEFAULT 1, op6 boolean NOT NULL DEFAULT 1,
  op7 boolean NOT NULL DEFAULT 1, op8 boolean NOT NULL DEFAULT 1, op9 boolean NOT NULL DEFAULT 1,
  op10 boolean NOT NULL DEFAULT 1, op11 boolean NOT NULL DEFAULT 1, op12 boolean NOT NULL DEFAULT 1,
  op13 boolean NOT NULL DEFAULT 1, op14 boolean NOT NULL DEFAULT 1, op15 boolean NOT NULL DEFAULT 1,
  op16 boolean NOT NULL DEFAULT 1
);
UPDATE updates SET last_update_number = 9;
