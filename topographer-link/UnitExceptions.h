#pragma once
// Errors of the link program's readers, and the progress callback they report through.
#include <functional>
#include <stdexcept>
#include <string>

// The exchange folder does not hold the files of one examination.
class TTooMuchFilesException : public std::runtime_error {
 public:
  TTooMuchFilesException() : std::runtime_error(Text) {}
  static constexpr const char* Text =
      "\xC3\x89"
      "chec de l'import ! Veuillez refaire un essai svp !";
};

// Progress callback of the readers: two texts, logged as "a - b".
using TLogPair = std::function<void(const std::string& A, const std::string& B)>;
