-- Script 11, CorrectMaterialsName.
UPDATE materials SET material_name = 'XO Violet' WHERE material_id = 3;
UPDATE materials SET material_name = 'Définitive 74% SIHI' WHERE material_id = 17;
UPDATE updates SET last_update_number = 11;
