-- Script 17, AddAdvisorPreferences.
ALTER TABLE advisors ADD COLUMN advisor_preferences text default '';
UPDATE updates SET last_update_number = 17;
