#pragma once
// The stand-in docker.exe's record: fields written as "<length>:<bytes>",
// so any byte can stand in a field and the test reads them back exactly.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq::e2e {

inline void appendField(std::string& record, std::string_view field) {
  record.append(std::to_string(field.size())).push_back(':');
  record.append(field);
}

inline void appendList(std::string& record, const std::vector<std::string>& list) {
  appendField(record, std::to_string(list.size()));
  for (const std::string& item : list) appendField(record, item);
}

struct recordReader {
  std::string_view text;
  std::size_t pos = 0;
  bool ok = true;

  std::string field() {
    const std::size_t colon = text.find(':', pos);
    if (!ok || colon == std::string_view::npos) {
      ok = false;
      return {};
    }
    const std::size_t length = std::stoull(std::string(text.substr(pos, colon - pos)));
    if (colon + 1 + length > text.size()) {
      ok = false;
      return {};
    }
    pos = colon + 1 + length;
    return std::string(text.substr(colon + 1, length));
  }

  std::vector<std::string> list() {
    const std::string count = field();
    std::vector<std::string> items;
    if (!ok) return items;
    for (std::size_t n = std::stoull(count); n > 0 && ok; --n) items.push_back(field());
    return items;
  }
};

// What the stand-in saw of its own start.
struct dockerRecord {
  std::string modulePath;   // the file that was started
  std::string commandLine;  // GetCommandLineW, as UTF-8
  std::vector<std::string> arguments;    // CommandLineToArgvW, program name first
  std::vector<std::string> environment;  // in the order the system lists it
  std::string currentFolder;
  std::string input;  // all of standard input
};

inline std::string encodeRecord(const dockerRecord& record) {
  std::string out;
  appendField(out, record.modulePath);
  appendField(out, record.commandLine);
  appendList(out, record.arguments);
  appendList(out, record.environment);
  appendField(out, record.currentFolder);
  appendField(out, record.input);
  return out;
}

inline std::optional<dockerRecord> decodeRecord(std::string_view text) {
  recordReader reader{text};
  dockerRecord record;
  record.modulePath = reader.field();
  record.commandLine = reader.field();
  record.arguments = reader.list();
  record.environment = reader.list();
  record.currentFolder = reader.field();
  record.input = reader.field();
  if (!reader.ok || reader.pos != text.size()) return std::nullopt;
  return record;
}

}  // namespace tarq::e2e
