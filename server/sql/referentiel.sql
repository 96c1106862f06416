-- The lens-catalogue database "TessaluneReferentiel.db", written anew at every start of the server.
-- Its rows come from the lens catalogue data compiled into the server.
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
  lens_diameter_min REAL, lens_diameter_max REAL, lens_diameter_step REAL, lens_diameter_default REAL DEFAULT 10,
  lens_bend_radius_min REAL, lens_bend_radius_max REAL, lens_bend_radius_step REAL,
  lens_addition_min REAL, lens_addition_max REAL, lens_addition_step REAL,
  lens_power_min REAL, lens_power_max REAL, lens_power_step REAL, lens_power_default REAL DEFAULT 0,
  lens_cylinder_intern_min REAL, lens_cylinder_intern_max REAL, lens_cylinder_intern_step REAL,
  lens_axis_intern_min REAL, lens_axis_intern_max REAL, lens_axis_intern_step REAL,
  lens_axis_intern_default TEXT DEFAULT '0',
  lens_cylinder_extern_min REAL, lens_cylinder_extern_max REAL, lens_cylinder_extern_step REAL,
  lens_axis_extern_min REAL, lens_axis_extern_max REAL, lens_axis_extern_step REAL,
  lens_axis_extern_default TEXT DEFAULT '0',
  lens_notes TEXT,
  lens_visibility_cr0 boolean DEFAULT true,
  lens_visibility_crp0 boolean DEFAULT true,
  lens_visibility_caxeint boolean DEFAULT true,
  lens_visibility_cdiameter boolean DEFAULT true,
  lens_visibility_csphere boolean DEFAULT true,
  lens_visibility_ccylinder boolean DEFAULT true,
  lens_visibility_caxeext boolean DEFAULT true,
  lens_visibility_cadd boolean DEFAULT true
);
CREATE TABLE materials_lens (
  material_id INTEGER NOT NULL REFERENCES materials (material_id) ON DELETE CASCADE,
  lens_id INTEGER NOT NULL REFERENCES lens (lens_id) ON DELETE CASCADE,
  ostrevane boolean DEFAULT false NOT NULL,
  left_eye boolean DEFAULT true NOT NULL,
  right_eye boolean DEFAULT true NOT NULL,
  ordinal integer NOT NULL DEFAULT 1,
  designation text NOT NULL DEFAULT ''
);
CREATE TABLE visibilities (
  id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  lens_id integer NOT NULL REFERENCES lens (lens_id) ON DELETE CASCADE,
  r1 boolean NOT NULL DEFAULT 1, r2 boolean NOT NULL DEFAULT 1, r3 boolean NOT NULL DEFAULT 1,
  rp1 boolean NOT NULL DEFAULT 1, rp2 boolean NOT NULL DEFAULT 1, rp3 boolean NOT NULL DEFAULT 1,
  Diameter1 boolean NOT NULL DEFAULT 1, Diameter2 boolean NOT NULL DEFAULT 1, Diameter3 boolean NOT NULL DEFAULT 1,
  Prism boolean NOT NULL DEFAULT 1, Tc boolean NOT NULL DEFAULT 1, Diametero boolean NOT NULL DEFAULT 1,
  Diameterao boolean NOT NULL DEFAULT 1, HVI boolean NOT NULL DEFAULT 1, HVP boolean NOT NULL DEFAULT 1,
  FpvVL boolean NOT NULL DEFAULT 1, SlabOff boolean NOT NULL DEFAULT False
);
