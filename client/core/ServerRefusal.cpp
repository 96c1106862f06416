#include "ServerRefusal.h"

#include <string>

#include "UnitJSONObjectHelper.h"
#include "UnitLog.h"
#include "UnitServerMethodsVuskClient.h"

void RaiseOnServerError(const nlohmann::ordered_json& Answer, const char* Method) {
  std::string error;
  // The server's own text is the practitioner's; the log says which call it answered.
  if (TryGetString(Answer, "error", error)) {
    Logger().LogError(std::string(Method) + ": the server refused: " + error);
    throw EServerAnswerError(error, std::string(Method) + ": " + error);
  }
}
