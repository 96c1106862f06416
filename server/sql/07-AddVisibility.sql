-- Script 7, AddVisibility: which main editors each lens shows.
ALTER TABLE lens ADD COLUMN lens_visibility_cr0 boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_crp0 boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_caxeint boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_cdiameter boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_csphere boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_ccylinder boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_caxeext boolean DEFAULT true;
ALTER TABLE lens ADD COLUMN lens_visibility_cadd boolean DEFAULT true;
UPDATE lens SET lens_visibility_cr0 = 1, lens_visibility_crp0 = 1, lens_visibility_caxeint = 1,
                lens_visibility_cdiameter = 1, lens_visibility_csphere = 1, lens_visibility_ccylinder = 1,
                lens_visibility_caxeext = 1, lens_visibility_cadd = 1;
UPDATE updates SET last_update_number = 7;
