-- Script 0, initial: the first version of the schema and its catalogue rows.
-- The runner wraps the scripts to run in one transaction with foreign keys off, so a failure leaves the file as it was.
CREATE TABLE topographs (
  topograph_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  topograph_name TEXT NOT NULL
);
INSERT INTO topographs (topograph_id, topograph_name) VALUES (1, 'TMS-4');

CREATE TABLE advisors (
  advisor_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  advisor_firstname TEXT NOT NULL,
  advisor_lastname TEXT NOT NULL,
  advisor_postal_code TEXT,
  advisor_city TEXT NOT NULL,
  advisor_country TEXT,
  advisor_phone TEXT NOT NULL,
  advisor_phone2 TEXT,
  advisor_mail TEXT,
  advisor_account_number TEXT,
  advisor_notes TEXT,
  advisor_qualification TEXT,
  advisor_text_rigid TEXT,
  advisor_text_pliable TEXT,
  advisor_text_orthok TEXT,
  advisor_text_scleral TEXT,
  advisor_scleral TEXT,
  advisor_VOK TEXT,
  advisor_quorel_progressive TEXT,
  current_user INTEGER
);

CREATE TABLE wearers (
  wearer_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  advisor_id INTEGER NOT NULL REFERENCES advisors (advisor_id),
  wearer_firstname TEXT NOT NULL,
  wearer_lastname TEXT NOT NULL,
  wearer_birthdate TEXT NOT NULL,
  wearer_notes TEXT,
  current_user INTEGER
);

CREATE TABLE records (
  record_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  wearer_id INTEGER NOT NULL REFERENCES wearers (wearer_id) ON DELETE CASCADE,
  record_name TEXT NOT NULL,
  record_creation_date TEXT NOT NULL
);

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
  eye_k_flat_axe INTEGER,
  eye_k_flat_excentricity real,
  eye_k_steep real,
  eye_k_steep_axe INTEGER,
  eye_k_steep_excentricity real,
  eye_keratometry_note text,
  eye_eyelid_aperture real,
  eye_pupil_diameter real,
  eye_cornea_diameter real,
  eye_lower_pupil_height real,
  eye_upper_eyelid_overlap real,
  eye_lower_eyelid_overlap real,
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

CREATE TABLE eyes_lens (
  eye_id INTEGER NOT NULL REFERENCES eyes (eye_id) ON DELETE CASCADE,
  eyes_lens_number INTEGER NOT NULL DEFAULT 0,
  eyes_lens_field_name TEXT NOT NULL,
  eyes_lens_value_int INTEGER,
  eyes_lens_value_float REAL,
  eyes_lens_value_text TEXT
);

CREATE TABLE topographies (
  topography_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  eye_id integer NOT NULL REFERENCES eyes (eye_id) ON DELETE CASCADE,
  topography text,
  eye char(2) NOT NULL,
  topograph_id integer REFERENCES topographs (topograph_id)
);

CREATE TABLE advisors_topographs (
  advisor_id INTEGER NOT NULL REFERENCES advisors (advisor_id) ON DELETE CASCADE,
  topograph_id INTEGER NOT NULL REFERENCES topographs (topograph_id) ON DELETE CASCADE
);

CREATE TABLE lens_types (
  lens_type_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  lens_type_name TEXT NOT NULL,
  lens_type_category TEXT NOT NULL DEFAULT 's'
);
INSERT INTO lens_types (lens_type_id, lens_type_name, lens_type_category) VALUES
  (1, 'Rigides unifocales sphériques', 'r'),
  (2, 'Rigides unifocales toriques', 'r'),
  (3, 'Rigides multifocales', 'r'),
  (4, 'Souples sphériques (addition < 0,75)', 's'),
  (5, 'Souples toriques (addition < 0,75)', 's'),
  (6, 'Souples sphériques (addition ≥ 0,75)', 's'),
  (7, 'Souples toriques (addition ≥ 0,75)', 's'),
  (8, 'OrthoK', 'o');

CREATE TABLE materials (
  material_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  material_name TEXT NOT NULL,
  material_type TEXT NOT NULL
);
INSERT INTO materials (material_id, material_name, material_type) VALUES
  (1, 'XO2 Violet', 'r'), (2, 'XO2 Bleu', 'r'), (3, 'XO violet', 'r'), (4, 'XO Bleu', 'r'),
  (5, 'OPT 65 Bleu', 'r'), (6, 'OPT 65 Gris', 'r'), (7, 'EO Bleu', 'r'), (8, 'EO Gris', 'r'),
  (9, 'EO Vert', 'r'), (10, 'ES Bleu', 'r'), (11, 'ES Gris', 'r'), (12, 'ES Vert', 'r'),
  (13, 'Matériaux souples', 's'), (14, 'Silikofilcon A 48%', 's'), (15, 'Méthafilcon A 55% UV', 's'),
  (16, 'Filcon A IV 1 55% UV', 's'), (17, 'Definitive 74% SIHI', 's'), (18, 'Hioxifilcon B 49% UV', 's'),
  (19, 'Silicone hydrogel 58% UV', 's'), (20, 'Poly-Hema 38%', 's');

CREATE TABLE lens (
  lens_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  lens_name TEXT NOT NULL,
  lens_type_id INTEGER NOT NULL REFERENCES lens_types (lens_type_id),
  lens_ordinal INTEGER NOT NULL,
  lens_for_sale boolean DEFAULT false,
  lens_rigid boolean DEFAULT false,
  lens_multifocal boolean DEFAULT false,
  lens_toric_intern boolean DEFAULT false,
  lens_toric_extern boolean DEFAULT false,
  lens_aspheric_clearance boolean DEFAULT false,
  lens_optimisation_only boolean DEFAULT false,
  lens_diameter_min REAL,
  lens_diameter_max REAL,
  lens_diameter_step REAL,
  lens_diameter_default REAL DEFAULT 10,
  lens_bend_radius_min REAL,
  lens_bend_radius_max REAL,
  lens_bend_radius_step REAL,
  lens_addition_min REAL,
  lens_addition_max REAL,
  lens_addition_step REAL,
  lens_power_min REAL,
  lens_power_max REAL,
  lens_power_step REAL,
  lens_power_default REAL DEFAULT 0,
  lens_cylinder_intern_min REAL,
  lens_cylinder_intern_max REAL,
  lens_cylinder_intern_step REAL,
  lens_axis_intern_min REAL,
  lens_axis_intern_max REAL,
  lens_axis_intern_step REAL,
  lens_axis_intern_default TEXT DEFAULT '0',
  lens_cylinder_extern_min REAL,
  lens_cylinder_extern_max REAL,
  lens_cylinder_extern_step REAL,
  lens_axis_extern_min REAL,
  lens_axis_extern_max REAL,
  lens_axis_extern_step REAL,
  lens_axis_extern_default TEXT DEFAULT '0',
  lens_notes TEXT
);
-- Lenses 1 to 31 of the first catalogue: 1-11 rigid, 12-15 orthokeratology, 16-31 soft.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 31)
INSERT INTO lens (lens_id, lens_name, lens_type_id, lens_ordinal, lens_for_sale, lens_rigid,
                  lens_diameter_min, lens_diameter_max, lens_diameter_step,
                  lens_bend_radius_min, lens_bend_radius_max, lens_bend_radius_step,
                  lens_power_min, lens_power_max, lens_power_step)
SELECT i, 'Lentille ' || i,
       CASE WHEN i <= 11 THEN 1 + (i - 1) % 3 WHEN i <= 15 THEN 8 ELSE 4 + (i - 16) % 4 END,
       i, 1, CASE WHEN i <= 15 THEN 1 ELSE 0 END,
       CASE WHEN i <= 15 THEN 9 ELSE 13 END, CASE WHEN i <= 15 THEN 11 ELSE 15 END, 0.1,
       CASE WHEN i <= 15 THEN 6.5 ELSE 8 END, CASE WHEN i <= 15 THEN 9 ELSE 9.5 END, 0.05,
       -20, 20, 0.25
FROM n;

CREATE TABLE materials_lens (
  material_id INTEGER NOT NULL REFERENCES materials (material_id) ON DELETE CASCADE,
  lens_id INTEGER NOT NULL REFERENCES lens (lens_id) ON DELETE CASCADE,
  ostrevane boolean DEFAULT false NOT NULL,
  left_eye boolean DEFAULT true NOT NULL,
  right_eye boolean DEFAULT true NOT NULL
);
-- The rigid materials for each rigid and orthokeratology lens, the soft ones for lenses 16 to 19: 212 rows.
INSERT INTO materials_lens (material_id, lens_id, ostrevane)
SELECT m.material_id, l.lens_id, CASE WHEN m.material_id <= 4 THEN 1 ELSE 0 END
FROM lens l JOIN materials m ON m.material_type = CASE WHEN l.lens_id <= 15 THEN 'r' ELSE 's' END
WHERE l.lens_id <= 19
ORDER BY l.lens_id, m.material_id;
