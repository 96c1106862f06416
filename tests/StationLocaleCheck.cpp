// Linked into every test program. A run that ctest starts under a station's locale (LC_ALL names it, and the
// argument --station-locale=<name> asks for this check) first takes the C library's locale from the environment,
// as Qt's application object does on a station, and stops at once when that locale is not there or writes no
// decimal comma: a machine without it would otherwise pass these tests under the C locale and prove nothing.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The locale the command line asks for; empty when it asks for none.
std::string StationLocaleArgument() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string flag = "--station-locale=";
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    const std::string argument = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (argument.rfind(flag, 0) == 0) return argument.substr(flag.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

class TStationLocaleCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string wanted = StationLocaleArgument();
    if (wanted.empty()) return;
    const char* active = std::setlocale(LC_ALL, "");
    ASSERT_NE(active, nullptr) << "the locale " << wanted
                               << " is not installed here: scripts/install-deps generates it";
    ASSERT_EQ(std::string(active), wanted) << "LC_ALL does not set the station's locale";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << wanted << " writes no decimal comma";
  }
};

[[maybe_unused]] ::testing::Environment* const StationLocaleCheck =
    ::testing::AddGlobalTestEnvironment(new TStationLocaleCheck);

}  // namespace
