#pragma once
// Shared by the fuzz targets: the input as text, inputs made of several parts, and a private scratch folder for
// the readers that take a file name.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

// The separator of the parts of an input that feeds several files or fields at once (it is in the dictionaries).
inline constexpr std::string_view PartSeparator = "\n@@next@@\n";

// The input cut at every separator; exactly Count parts (missing ones empty, extra ones joined to the last).
std::vector<std::string> SplitParts(std::string_view Input, std::size_t Count);

// A folder of this process, created on first use and removed at exit.
const std::filesystem::path& ScratchFolder();

// Writes the bytes to a file of that name in the scratch folder (replacing it); its path.
std::filesystem::path WriteScratchFile(const std::string& Name, std::string_view Bytes);

// Removes whatever the scratch folder holds, so that files one input leaves do not pile up.
void ClearScratchFolder();

}  // namespace fuzz
