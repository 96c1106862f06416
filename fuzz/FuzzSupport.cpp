/*
 * Cuts a fuzz input into parts and gives the targets that read files a scratch folder private to
 * the process. Writing and clearing both go through ScratchFolder, so whichever comes first
 * creates the folder, and an exit handler removes it with its contents.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fuzz {

std::vector<std::string> SplitParts(std::string_view Input, std::size_t Count) {
  std::vector<std::string> parts;
  // Stops one part short of Count so that the rest stays whole: with Count 2, an input of three
  // parts is cut once and the second result still holds a separator.
  while (parts.size() + 1 < Count) {
    const std::size_t at = Input.find(PartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(Input.substr(0, at));
    Input.remove_prefix(at + PartSeparator.size());
  }
  parts.emplace_back(Input);
  parts.resize(Count);
  return parts;
}

namespace {

std::filesystem::path MakeScratchFolder() {
  // In memory where the system offers it: the readers that take a file name write one for every input.
  std::error_code ec;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "tessalune-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create the fuzz scratch folder");
  // Static because the exit handler captures nothing; being built before atexit is called, it is
  // destroyed only after the handler has run.
  static std::filesystem::path folder;
  folder = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return folder;
}

}  // namespace

const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = MakeScratchFolder();
  return folder;
}

std::filesystem::path WriteScratchFile(const std::string& Name, std::string_view Bytes) {
  const std::filesystem::path file = ScratchFolder() / Name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Closing flushes the buffer, so a write that fails late still shows in the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write the fuzz scratch file " + file.string());
  return file;
}

void ClearScratchFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzz
