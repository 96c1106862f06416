// The import-source dialog for a station with every topographer (Medmont preferred), with Medmont only and with
// none.
#include "UnitMultImport.h"
#include "UnitScreens.h"

namespace {

std::unique_ptr<QWidget> Dialog(const std::vector<std::string>& Topographs, std::int32_t Preferred) {
  return std::make_unique<TFormMultiImport>(Topographs, Preferred);
}

TScreenRegistrar every("multimport-all", [] { return Dialog({"1", "2", "3"}, 3); });
TScreenRegistrar medmont("multimport-medmont", [] { return Dialog({"3"}, 0); });
TScreenRegistrar none("multimport-none", [] { return Dialog({}, 0); });

}  // namespace
