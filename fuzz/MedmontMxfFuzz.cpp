// The Medmont ".mxf" export: the document as the reader parses it, then the topography it describes.
// The eccentricities and the tangential map come from the keratometry library, which is not under test here.
#include <cstdint>
#include <stdexcept>

#include <pugixml.hpp>

#include "FuzzSupport.h"
#include "UnitMedmont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  pugi::xml_document doc;
  // The options and encoding detection of load_file, which the reader uses.
  if (!doc.load_buffer(Data, Size)) return 0;
  const TCrossed tangential(34);
  try {
    (void)MedmontEyeValues(doc.document_element(), 0.5f, 0.4f, tangential);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
