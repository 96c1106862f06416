#pragma once
// The record JSON: the one wire form of a record (both eyes of one position) between client and server, and
// its eye objects. The writer and the reader are not symmetric: the record level the client writes is not the
// record level it reads back (the server bridges the two).

#include <stdexcept>
#include <string>
#include <iosfwd>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class TEyeData;

// A record JSON that cannot be read: names the member that was wrong.
class ERecordJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A compact streaming JSON writer: no blanks, members in the order written, floats in their shortest
// round-trip form with "." and no exponent, integral values without fraction, NaN as null.
class TJsonWriter {
 public:
  void StartObject();
  void EndObject();
  // Writes the member name; the value written next belongs to it.
  void Name(std::string_view MemberName);
  void Integer(long long Value);
  void Float(float Value);
  void Boolean(bool Value);
  void String(std::string_view Value);
  void Null();

  const std::string& Text();

 private:
  void BeforeValue();
  char* Room(std::size_t Count);
  void Put(char C);
  void Put(std::string_view Text);
  std::string FText;
  std::size_t FLength = 0;
  std::vector<bool> FHasMembers;
  bool FAfterName = false;
};

// The text of a single-precision value as the record JSON writes it ("7.8", "1", "-0.25"); NaN and infinities
// have no number form and give "null".
std::string FloatToJsonText(float Value);

// Writes the member name, then JSON null when the value is NaN, else the number.
void WriteFloatOrNull(TJsonWriter& Writer, std::string_view MemberName, float Value);

// Reads a record JSON into two existing eyes: "og" into the left eye, "od" into the right eye. A read that fails
// (a missing member, a value of the wrong type, an other-data text that is not JSON) raises ERecordJsonError
// and leaves both eyes exactly as they were.
void JsonToRecord(const nlohmann::ordered_json& Record, TEyeData& LeftEye, TEyeData& RightEye);

// The same from the JSON text, which is where a duplicate key can still be seen: a "lens" object naming one
// key twice fails the read; elsewhere the first occurrence of a key wins.
void JsonTextToRecord(std::string_view RecordText, TEyeData& LeftEye, TEyeData& RightEye);

// Reads one eye object ("og" or "od"), with the record-level members, into one eye. Like JsonToRecord it
// reads into a fresh eye first: on failure the eye given here stays as it was.
void ReadEyeJson(const nlohmann::ordered_json& Eye, std::string_view Side, TEyeData& EyeData,
                 const nlohmann::ordered_json& Record);

// Parses a record JSON text. The first occurrence of a duplicate key wins and the later ones are listed in
// Duplicates (as "member path: key") when given; a duplicate key inside a "lens" object raises ERecordJsonError.
// A text that is not JSON raises ERecordJsonError.
nlohmann::ordered_json ParseRecordJsonText(std::string_view Text, std::vector<std::string>* Duplicates = nullptr);
// The same from a stream, for texts too large to hold twice (the stream's own errors pass through).
nlohmann::ordered_json ParseRecordJsonText(std::istream& Text, std::vector<std::string>* Duplicates = nullptr);
