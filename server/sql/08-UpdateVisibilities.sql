-- Script 8, UpdateVisibilities: the editors each lens hides.
UPDATE lens SET lens_visibility_cr0 = 0 WHERE lens_id > 30;
UPDATE lens SET lens_visibility_cdiameter = 0 WHERE lens_id > 30;
UPDATE lens SET lens_visibility_csphere = 0 WHERE lens_id > 30;
UPDATE lens SET lens_visibility_crp0 = 0
  WHERE lens_id BETWEEN 1 AND 4 OR lens_id BETWEEN 9 AND 11 OR lens_id BETWEEN 13 AND 32;
UPDATE lens SET lens_visibility_caxeint = 0
  WHERE lens_id BETWEEN 1 AND 6 OR lens_id BETWEEN 8 AND 10 OR lens_id BETWEEN 13 AND 32;
UPDATE lens SET lens_visibility_ccylinder = 0
  WHERE lens_id BETWEEN 1 AND 6 OR lens_id BETWEEN 10 AND 11 OR lens_id = 13 OR lens_id BETWEEN 15 AND 16
     OR lens_id BETWEEN 18 AND 19 OR lens_id BETWEEN 25 AND 27 OR lens_id > 30;
UPDATE lens SET lens_visibility_caxeext = 0
  WHERE lens_id BETWEEN 1 AND 6 OR lens_id BETWEEN 10 AND 11 OR lens_id = 13 OR lens_id BETWEEN 15 AND 16
     OR lens_id BETWEEN 18 AND 19 OR lens_id BETWEEN 25 AND 27 OR lens_id > 28;
UPDATE lens SET lens_visibility_cadd = 0
  WHERE lens_id BETWEEN 1 AND 9 OR lens_id BETWEEN 16 AND 24 OR lens_id > 27;
UPDATE updates SET last_update_number = 8;
