-- Script 20, MigrateMaterials: stored lens materials from their old names to the material and colour codes.
-- Both spellings of the Definitive material are mapped: script 11 wrote the accented one.
CREATE TEMP TABLE material_codes (old_name TEXT PRIMARY KEY, material TEXT NOT NULL, colour TEXT NOT NULL);
INSERT INTO material_codes (old_name, material, colour) VALUES
  ('Definitive 74% SIHI', 'matDefi74', ''),
  ('Définitive 74% SIHI', 'matDefi74', ''),
  ('EO Bleu', 'matEO', 'colB'),
  ('EO Bleu foncé', 'matEO', 'colBF'),
  ('EO Gris', 'matEO', 'colG'),
  ('EO Vert', 'matEO', 'colV'),
  ('EO Vert clair', 'matEO', 'colVC'),
  ('ES Bleu', 'matES', 'colB'),
  ('ES Bleu foncé', 'matES', 'colBF'),
  ('ES Gris', 'matES', 'colG'),
  ('ES Incolore', 'matES', 'colIN'),
  ('ES Vert', 'matES', 'colV'),
  ('Filcon A IV 1 55% UV', 'matFilcon55', ''),
  ('Hioxifilcon B 49% UV', 'matHioxi49', ''),
  ('Méthafilcon A 55% UV', 'matMetha55', ''),
  ('OPT 65 Bleu', 'matOPT65', 'colB'),
  ('OPT 65 Bleu clair', 'matOPT65', 'colBC'),
  ('OPT 65 Gris', 'matOPT65', 'colG'),
  ('OPT 65 Vert', 'matOPT65', 'colV'),
  ('Opt Extra 100 Bleu clair', 'matOPT100', 'colBC'),
  ('Opt Extra 100 Incolore', 'matOPT100', 'colIN'),
  ('Opt Extrême 125 Bleu clair', 'matOPT125', 'colBC'),
  ('Opti Extra 100 Bleu', 'matOPT100', 'colB'),
  ('Opti Extra 100 Violet', 'matOPT100', 'colVI'),
  ('Opti Extrême 125 Bleu', 'matOPT125', 'colB'),
  ('Opti Extrême 125 Violet', 'matOPT125', 'colVI'),
  ('Poly-Hema 38%', 'matPoly38', ''),
  ('Silicone hydrogel 58% UV', 'matSili58', ''),
  ('Silikofilcon A 48%', 'matSili48', ''),
  ('XO Bleu', 'matXO', 'colB'),
  ('XO Bleu clair', 'matXO', 'colBC'),
  ('XO Violet', 'matXO', 'colVI'),
  ('XO2 Bleu', 'matXO2', 'colB'),
  ('XO2 Bleu clair', 'matXO2', 'colBC'),
  ('XO2 Violet', 'matXO2', 'colVI');
INSERT INTO eyes_lens (eye_id, eyes_lens_number, eyes_lens_field_name, eyes_lens_value_text, eyes_lens_type)
SELECT l.eye_id, l.eyes_lens_number, 'material_color', c.colour, 'T'
FROM eyes_lens l JOIN material_codes c ON c.old_name = l.eyes_lens_value_text
WHERE l.eyes_lens_field_name = 'material';
UPDATE eyes_lens
SET eyes_lens_value_text = (SELECT c.material FROM material_codes c WHERE c.old_name = eyes_lens.eyes_lens_value_text)
WHERE eyes_lens_field_name = 'material'
  AND eyes_lens_value_text IN (SELECT old_name FROM material_codes);
DROP TABLE material_codes;
UPDATE updates SET last_update_number = 20;
