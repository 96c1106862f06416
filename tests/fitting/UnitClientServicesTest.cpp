/*
 * Checks how the client services are registered and how their fake behaves. A scope object
 * installs a fake for its lifetime, callers reach it through ClientServices(), and the tests then
 * read what the fake recorded. With no scope alive nothing is registered, and asking for the
 * services throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "FakeClientServices.h"
#include "UnitClientServices.h"

namespace {

TEST(ClientServices, RegistrationIsScopedAndMissingServicesAreAnError) {
  ASSERT_FALSE(HasClientServices());
  EXPECT_THROW(ClientServices(), std::logic_error);
  FakeClientServices outer, inner;
  {
    TClientServicesScope outerScope(outer);
    EXPECT_EQ(&outer, &ClientServices());
    {
      // Scopes nest like a stack: when the inner one ends, the outer registration comes back
      // instead of being cleared.
      TClientServicesScope innerScope(inner);
      EXPECT_EQ(&inner, &ClientServices());
    }
    EXPECT_EQ(&outer, &ClientServices());
  }
  EXPECT_FALSE(HasClientServices());
}

TEST(ClientServices, TheFakeCountsEveryQuestionAndFailsLikeTheServer) {
  FakeClientServices services;
  TClientServicesScope scope(services);
  services.SetMakerMode(true);
  EXPECT_TRUE(ClientServices().IsOstrevane());
  EXPECT_EQ(TAdvisorType::atOstrevane, ClientServices().AdvisorType());
  EXPECT_TRUE(ClientServices().IsOstrevane());
  // AdvisorType() counts as a mode question too: with the two IsOstrevane() calls it makes 3.
  EXPECT_EQ(3, services.ModeQuestions());

  services.TableStructureAnswer = {{"eye_id", 3}};
  EXPECT_EQ(3, ClientServices().TableStructure("eyes")["eye_id"]);
  EXPECT_EQ("eyes", services.LastTableName);

  int kera = 0, other = 0;
  services.KeraControls = {&kera};
  EXPECT_TRUE(ClientServices().IsFromKera(&kera));
  EXPECT_FALSE(ClientServices().IsFromKera(&other));

  EXPECT_EQ(&services.RightEye, ClientServices().EyeRecord(esRight));
  ClientServices().EyeRecord(esLeft)->SetImageFluo(nullptr, "no picture", leWarning);
  EXPECT_EQ(1, services.LeftEye.SetImageFluoCalls);
  EXPECT_EQ("no picture", services.LeftEye.LastText);
  services.RecordOpen = false;
  EXPECT_EQ(nullptr, ClientServices().EyeRecord(esLeft));

  services.ServerError = "server unreachable";
  EXPECT_THROW(ClientServices().IsOstrevane(), std::runtime_error);
  EXPECT_THROW(ClientServices().UserData(4), std::runtime_error);
  // The id is recorded before the failure is thrown, so a test can still see which user was asked
  // for.
  EXPECT_EQ(4, services.LastUserId);
  EXPECT_TRUE(std::isnan(services.AdvisorPreferences().FirstIntentionDiameter));
}

}  // namespace
