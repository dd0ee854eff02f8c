#include "settings/app_settings.h"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace vellix::settings {

namespace {

// The keys the record defines. Each belongs to one object and has one bit in that object's
// "seen" mask, which finds both duplicates and absent required keys.
enum class Field : std::uint8_t {
  Theme,
  FontFamily,
  FontSize,
  TabSize,
  WordWrap,
  Autosave,
  GitHub,
  Workspace,
  RecentFiles,
  RecentFolders,
  Zoom,
  FallbackEncoding,
  Connected,
  Token,
  Username,
  RootPath,
  ExpandedNodes,
  Unknown,  // a key the record does not define: its value is skipped
};

enum class ObjectKind : std::uint8_t { Settings, GitHub, Workspace };

struct FieldInfo {
  Field field;
  ObjectKind owner;
  std::string_view key;
  std::string_view path;  // how error messages name it
  bool required;
};

constexpr std::array<FieldInfo, 17> kFields = {{
    {Field::Theme, ObjectKind::Settings, "theme", "theme", true},
    {Field::FontFamily, ObjectKind::Settings, "fontFamily", "fontFamily", true},
    {Field::FontSize, ObjectKind::Settings, "fontSize", "fontSize", true},
    {Field::TabSize, ObjectKind::Settings, "tabSize", "tabSize", true},
    {Field::WordWrap, ObjectKind::Settings, "wordWrap", "wordWrap", true},
    {Field::Autosave, ObjectKind::Settings, "autosave", "autosave", true},
    {Field::GitHub, ObjectKind::Settings, "github", "github", false},
    {Field::Workspace, ObjectKind::Settings, "workspace", "workspace", false},
    {Field::RecentFiles, ObjectKind::Settings, "recentFiles", "recentFiles", true},
    {Field::RecentFolders, ObjectKind::Settings, "recentFolders", "recentFolders", true},
    // Added after the first files were written, so those files read with the default.
    {Field::Zoom, ObjectKind::Settings, "zoom", "zoom", false},
    {Field::FallbackEncoding, ObjectKind::Settings, "fallbackEncoding", "fallbackEncoding", false},
    {Field::Connected, ObjectKind::GitHub, "connected", "github.connected", true},
    {Field::Token, ObjectKind::GitHub, "token", "github.token", true},
    {Field::Username, ObjectKind::GitHub, "username", "github.username", true},
    {Field::RootPath, ObjectKind::Workspace, "rootPath", "workspace.rootPath", false},
    {Field::ExpandedNodes, ObjectKind::Workspace, "expandedNodes", "workspace.expandedNodes", true},
}};

const FieldInfo& info(Field field) { return kFields[static_cast<std::size_t>(field)]; }
std::uint32_t bit(Field field) { return 1u << static_cast<unsigned>(field); }

Field lookup(ObjectKind owner, std::string_view key) {
  for (const FieldInfo& entry : kFields) {
    if (entry.owner == owner && entry.key == key) return entry.field;
  }
  return Field::Unknown;
}

using Json = nlohmann::json;

// Turns the event stream of nlohmann's parser into an AppSettings. The library sees the whole
// syntax (and validates UTF-8 in strings); this handler only knows the record's shape. Values of
// unknown keys are skipped by counting container depth, so nesting costs no memory here, and the
// library's own parser keeps its nesting on the heap, so deep input cannot exhaust the stack.
class SettingsHandler final : public Json::json_sax_t {
 public:
  explicit SettingsHandler(AppSettings& out) : out_(out) {}

  const std::string& error() const { return error_; }

  bool null() override {
    return scalar(Kind::Null, [&](Field) { return true; });
  }

  bool boolean(bool value) override {
    return scalar(Kind::Boolean, [&](Field field) {
      if (field == Field::Autosave) out_.autosave = value;
      if (field == Field::Connected) out_.github.connected = value;
      return true;
    });
  }

  // nlohmann calls this only for numbers written with a minus sign (including -0).
  bool number_integer(number_integer_t value) override {
    return scalar(Kind::NegativeInteger, [&](Field field) {
      const std::string written = value == 0 ? "-0" : std::to_string(value);
      return out_of_range(field, written);
    });
  }

  bool number_unsigned(number_unsigned_t value) override {
    return scalar(Kind::Integer, [&](Field field) {
      const std::uint64_t max = field == Field::FontSize || field == Field::Zoom
                                    ? std::numeric_limits<std::uint16_t>::max()
                                    : std::numeric_limits<std::uint8_t>::max();
      if (value > max) return out_of_range(field, std::to_string(value));
      if (field == Field::FontSize) out_.fontSize = static_cast<std::uint16_t>(value);
      if (field == Field::Zoom) out_.zoom = static_cast<std::uint16_t>(value);
      if (field == Field::TabSize) out_.tabSize = static_cast<std::uint8_t>(value);
      return true;
    });
  }

  bool number_float(number_float_t, const string_t& written) override {
    return scalar(Kind::Float, [&](Field field) {
      // An integer too large for 64 bits also arrives here, written without fraction or exponent.
      if (written.find_first_of(".eE") == string_t::npos) return out_of_range(field, written);
      return fail("invalid value for `" + std::string(info(field).path) +
                  "`: expected an integer without fraction or exponent, found " + written);
    });
  }

  bool string(string_t& value) override {
    if (skip_depth_ > 0) return true;
    if (in_list_) {
      list_target()->push_back(std::move(value));
      return true;
    }
    return scalar(Kind::String, [&](Field field) {
      switch (field) {
        case Field::Theme: out_.theme = std::move(value); break;
        case Field::FontFamily: out_.fontFamily = std::move(value); break;
        case Field::WordWrap: out_.wordWrap = std::move(value); break;
        case Field::FallbackEncoding: out_.fallbackEncoding = std::move(value); break;
        case Field::Token: out_.github.token = std::move(value); break;
        case Field::Username: out_.github.username = std::move(value); break;
        case Field::RootPath: out_.workspace.rootPath = std::move(value); break;
        default: break;
      }
      return true;
    });
  }

  bool binary(binary_t&) override { return fail("unexpected binary value"); }

  bool start_object(std::size_t) override {
    if (!nest()) return false;
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (depth_ == 0) {
      if (finished_) return fail("unexpected data after the settings object");
      return enter(ObjectKind::Settings);
    }
    if (in_list_) return wrong_list_element("an object");
    if (pending_ == Field::Unknown) {
      skip_depth_ = 1;
      return true;
    }
    if (pending_ == Field::GitHub) return enter(ObjectKind::GitHub);
    if (pending_ == Field::Workspace) return enter(ObjectKind::Workspace);
    return wrong_type(pending_, "an object");
  }

  bool key(string_t& name) override {
    if (skip_depth_ > 0) return true;
    Frame& frame = frames_[depth_ - 1];
    pending_ = lookup(frame.kind, name);
    if (pending_ == Field::Unknown) return true;
    if ((frame.seen & bit(pending_)) != 0) {
      return fail("duplicate field `" + std::string(info(pending_).path) + "`");
    }
    frame.seen |= bit(pending_);
    return true;
  }

  bool end_object() override {
    --nesting_;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    const Frame& frame = frames_[depth_ - 1];
    for (const FieldInfo& entry : kFields) {
      if (entry.owner == frame.kind && entry.required && (frame.seen & bit(entry.field)) == 0) {
        return fail("missing field `" + std::string(entry.path) + "`");
      }
    }
    --depth_;
    if (depth_ == 0) finished_ = true;
    return true;
  }

  bool start_array(std::size_t) override {
    if (!nest()) return false;
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (depth_ == 0) return fail("invalid type: expected the settings object, found an array");
    if (in_list_) return wrong_list_element("an array");
    if (pending_ == Field::Unknown) {
      skip_depth_ = 1;
      return true;
    }
    if (pending_ != Field::RecentFiles && pending_ != Field::RecentFolders && pending_ != Field::ExpandedNodes) {
      return wrong_type(pending_, "an array");
    }
    list_target()->clear();
    in_list_ = true;
    return true;
  }

  bool end_array() override {
    --nesting_;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    in_list_ = false;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) override {
    return fail(syntax_message(problem.what()));
  }

 private:
  enum class Kind { Null, Boolean, NegativeInteger, Integer, Float, String };

  struct Frame {
    ObjectKind kind;
    std::uint32_t seen;
  };

  // Routes one scalar value: skipped, a list element, a top-level value, or the value of the
  // pending key after its type has been checked. `store` receives the field it belongs to.
  template <class Store>
  bool scalar(Kind kind, Store&& store) {
    if (skip_depth_ > 0) return true;
    if (depth_ == 0) return fail(std::string("invalid type: expected the settings object, found ") + name(kind));
    if (in_list_) return wrong_list_element(name(kind));
    if (pending_ == Field::Unknown) return true;
    if (!accepts(pending_, kind)) return wrong_type(pending_, name(kind));
    return store(pending_);
  }

  static bool accepts(Field field, Kind kind) {
    switch (field) {
      case Field::Theme:
      case Field::FontFamily:
      case Field::WordWrap:
      case Field::FallbackEncoding:
      case Field::Token:
      case Field::Username: return kind == Kind::String;
      case Field::RootPath: return kind == Kind::String || kind == Kind::Null;
      case Field::Autosave:
      case Field::Connected: return kind == Kind::Boolean;
      // Every number reaches the number handlers, which give the precise complaint.
      case Field::FontSize:
      case Field::Zoom:
      case Field::TabSize: return kind == Kind::Integer || kind == Kind::NegativeInteger || kind == Kind::Float;
      default: return false;
    }
  }

  static const char* name(Kind kind) {
    switch (kind) {
      case Kind::Null: return "null";
      case Kind::Boolean: return "a boolean";
      case Kind::NegativeInteger:
      case Kind::Integer:
      case Kind::Float: return "a number";
      case Kind::String: return "a string";
    }
    return "a value";
  }

  static const char* expected(Field field) {
    switch (field) {
      case Field::Autosave:
      case Field::Connected: return "a boolean";
      case Field::FontSize:
      case Field::Zoom: return "an integer from 0 to 65535";
      case Field::TabSize: return "an integer from 0 to 255";
      case Field::GitHub:
      case Field::Workspace: return "an object";
      case Field::RecentFiles:
      case Field::RecentFolders:
      case Field::ExpandedNodes: return "a list of strings";
      case Field::RootPath: return "a string or null";
      default: return "a string";
    }
  }

  // Every JSON the host reads has the same bound on nesting; a file past it is damaged.
  bool nest() {
    if (++nesting_ <= kMaxJsonNesting) return true;
    return fail("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }

  bool enter(ObjectKind kind) {
    if (kind == ObjectKind::GitHub) out_.github = {};
    if (kind == ObjectKind::Workspace) out_.workspace = {};
    frames_[depth_++] = Frame{kind, 0};
    return true;
  }

  std::vector<std::string>* list_target() {
    if (pending_ == Field::RecentFiles) return &out_.recentFiles;
    if (pending_ == Field::RecentFolders) return &out_.recentFolders;
    return &out_.workspace.expandedNodes;
  }

  bool wrong_type(Field field, const char* found) {
    return fail("invalid type for `" + std::string(info(field).path) + "`: expected " + expected(field) + ", found " +
                found);
  }

  bool wrong_list_element(const char* found) {
    return fail("invalid type in `" + std::string(info(pending_).path) + "`: expected a string, found " + found);
  }

  bool out_of_range(Field field, const std::string& written) {
    return fail("invalid value for `" + std::string(info(field).path) + "`: expected " + expected(field) + ", found " +
                written);
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 9:
  // syntax error ...; last read: '<input>'". The id prefix is dropped, and so is everything from
  // the quoted input on, since it may hold part of a token.
  static std::string syntax_message(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
      const auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    if (const auto quoted = what.find("; last read:"); quoted != std::string_view::npos) {
      what = what.substr(0, quoted);
    }
    return std::string(what);
  }

  AppSettings& out_;
  std::string error_;
  std::array<Frame, 2> frames_{};  // the settings object, and `github` or `workspace` inside it
  std::size_t depth_ = 0;
  std::size_t skip_depth_ = 0;
  std::size_t nesting_ = 0;         // arrays and objects open, at every level
  Field pending_ = Field::Unknown;  // the field whose value comes next
  bool in_list_ = false;
  bool finished_ = false;
};

// Writes the record as an ordered JSON value; the token is passed separately because the file
// never holds it. Strings in a record come from the reader, which only accepts valid UTF-8; the
// `replace` handler keeps the writer free of exceptions all the same.
nlohmann::ordered_json as_json(const AppSettings& settings, std::string_view token) {
  using Ordered = nlohmann::ordered_json;
  Ordered github = Ordered::object();
  github["connected"] = settings.github.connected;
  github["token"] = token;
  github["username"] = settings.github.username;

  Ordered workspace = Ordered::object();
  workspace["rootPath"] = settings.workspace.rootPath ? Ordered(*settings.workspace.rootPath) : Ordered(nullptr);
  workspace["expandedNodes"] = Ordered(settings.workspace.expandedNodes);

  Ordered root = Ordered::object();
  root["theme"] = settings.theme;
  root["fontFamily"] = settings.fontFamily;
  root["fontSize"] = settings.fontSize;
  root["tabSize"] = settings.tabSize;
  root["wordWrap"] = settings.wordWrap;
  root["autosave"] = settings.autosave;
  root["github"] = std::move(github);
  root["workspace"] = std::move(workspace);
  root["recentFiles"] = Ordered(settings.recentFiles);
  root["recentFolders"] = Ordered(settings.recentFolders);
  // Written only once they differ from the default, so that the file of someone who never set
  // them stays exactly as it was written before the keys existed.
  if (settings.zoom != kDefaultZoom) root["zoom"] = settings.zoom;
  if (!settings.fallbackEncoding.empty()) root["fallbackEncoding"] = settings.fallbackEncoding;
  return root;
}

}  // namespace

Result<AppSettings> read_settings(std::string_view text) {
  AppSettings settings;
  SettingsHandler handler(settings);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &handler, Json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return fail(handler.error().empty() ? "the settings could not be read" : handler.error());
  return settings;
}

std::string settings_file_text(const AppSettings& settings) {
  return as_json(settings, "").dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_json(const AppSettings& settings) {
  return as_json(settings, settings.github.token)
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vellix::settings
