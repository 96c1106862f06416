-- Script 5, ChangeEyesTypes: eyes in its final layout (keratometry axes real, previous lens name before its brand).
CREATE TABLE eyes01 AS SELECT * FROM eyes;
DROP TABLE eyes;
CREATE TABLE eyes (
  eye_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  record_id INTEGER NOT NULL REFERENCES records (record_id) ON DELETE CASCADE,
  eye_eye char(2) NOT NULL DEFAULT 'OD',
  eye_distant_dominant boolean,
  eye_sphere real,
  eye_cylinder real,
  eye_cylinder_axe real,
  eye_addition real,
  eye_glass_eye_distance real,
  eye_k_flat real,
  eye_k_flat_axe real,
  eye_k_flat_excentricity real,
  eye_k_steep real,
  eye_k_steep_axe real,
  eye_k_steep_excentricity real,
  eye_keratometry_note text,
  eye_eyelid_aperture real,
  eye_pupil_diameter real,
  eye_cornea_diameter real,
  eye_lower_pupil_height real,
  eye_upper_eyelid_overlap real,
  eye_lower_eyelid_overlap real,
  eye_previous_lens_name text,
  eye_previous_lens_brand text,
  eye_previous_lens_bend_radius_flat real,
  eye_previous_lens_bend_radius_steep real,
  eye_previous_lens_diameter real,
  eye_previous_lens_sphere real,
  eye_previous_lens_cylinder real,
  eye_previous_lens_cylinder_axe real,
  eye_previous_lens_addition real,
  eye_previous_lens_note text
);
INSERT INTO eyes (eye_id, record_id, eye_eye, eye_distant_dominant, eye_sphere, eye_cylinder, eye_cylinder_axe,
                  eye_addition, eye_glass_eye_distance, eye_k_flat, eye_k_flat_axe, eye_k_flat_excentricity,
                  eye_k_steep, eye_k_steep_axe, eye_k_steep_excentricity, eye_keratometry_note, eye_eyelid_aperture,
                  eye_pupil_diameter, eye_cornea_diameter, eye_lower_pupil_height, eye_upper_eyelid_overlap,
                  eye_lower_eyelid_overlap, eye_previous_lens_name, eye_previous_lens_brand,
                  eye_previous_lens_bend_radius_flat, eye_previous_lens_bend_radius_steep, eye_previous_lens_diameter,
                  eye_previous_lens_sphere, eye_previous_lens_cylinder, eye_previous_lens_cylinder_axe,
                  eye_previous_lens_addition, eye_previous_lens_note)
SELECT eye_id, record_id, eye_eye, eye_distant_dominant, eye_sphere, eye_cylinder, eye_cylinder_axe,
       eye_addition, eye_glass_eye_distance, eye_k_flat, eye_k_flat_axe, eye_k_flat_excentricity,
       eye_k_steep, eye_k_steep_axe, eye_k_steep_excentricity, eye_keratometry_note, eye_eyelid_aperture,
       eye_pupil_diameter, eye_cornea_diameter, eye_lower_pupil_height, eye_upper_eyelid_overlap,
       eye_lower_eyelid_overlap, eye_previous_lens_name, eye_previous_lens_brand,
       eye_previous_lens_bend_radius_flat, eye_previous_lens_bend_radius_steep, eye_previous_lens_diameter,
       eye_previous_lens_sphere, eye_previous_lens_cylinder, eye_previous_lens_cylinder_axe,
       eye_previous_lens_addition, eye_previous_lens_note
FROM eyes01;
DROP TABLE eyes01;
UPDATE updates SET last_update_number = 5;
