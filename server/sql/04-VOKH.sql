-- Script 4, VOKH: lens 32, an orthokeratology lens, and its two materials.
INSERT INTO lens (lens_id, lens_name, lens_type_id, lens_ordinal, lens_for_sale, lens_rigid,
                  lens_diameter_min, lens_diameter_max, lens_diameter_step,
                  lens_bend_radius_min, lens_bend_radius_max, lens_bend_radius_step,
                  lens_power_min, lens_power_max, lens_power_step)
VALUES (32, 'VOKH', 8, 2, 1, 1, 9, 11, 0.1, 6.5, 9, 0.05, -20, 20, 0.25);
INSERT INTO materials_lens (material_id, lens_id, ostrevane, left_eye, right_eye) VALUES (3, 32, 0, 0, 1);
INSERT INTO materials_lens (material_id, lens_id, ostrevane, left_eye, right_eye) VALUES (4, 32, 0, 1, 0);
UPDATE updates SET last_update_number = 4;
