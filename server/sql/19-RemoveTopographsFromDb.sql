-- Script 19, RemoveTopographsFromDb: topographies without the reference to topographs, keys kept.
CREATE TABLE topographies01 (
  topography_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  eye_id integer NOT NULL REFERENCES eyes (eye_id) ON DELETE CASCADE,
  topography text,
  eye char(2) NOT NULL,
  topograph_id integer,
  position INTEGER NOT NULL DEFAULT 0
);
INSERT INTO topographies01 (topography_id, eye_id, topography, eye, topograph_id, position)
SELECT topography_id, eye_id, topography, eye, topograph_id, position FROM topographies;
DROP TABLE topographies;
ALTER TABLE topographies01 RENAME TO topographies;
DROP TABLE IF EXISTS advisors_topographs;
DROP TABLE IF EXISTS topographs;
UPDATE updates SET last_update_number = 19;
