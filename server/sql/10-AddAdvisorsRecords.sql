-- Script 10, AddAdvisorsRecords: the record locks.
CREATE TABLE advisors_records (
  id_advisor_record INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  advisor_id integer NOT NULL REFERENCES advisors (advisor_id) ON DELETE CASCADE,
  record_id integer NOT NULL REFERENCES records (record_id) ON DELETE CASCADE
);
UPDATE updates SET last_update_number = 10;
