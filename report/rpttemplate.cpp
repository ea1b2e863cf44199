/*
 * Turns report templates into JSON text and back, and answers lookups on variables, memos and
 * object names. TJsonWriter builds the text with members in a fixed order and fixed indentation.
 * TJsonReader checks each member's presence, type and range as it is read, and each fault names
 * the member's path. The name tables map every enum value to the spelling used in files, and serve
 * both writing and reading. Saving wraps ToText in WriteFileSafely, and loading reads the whole
 * file before FromText checks the format name and version and builds the template.
 */
#include "report/rpttemplate.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include "base/safefile.h"
#include "base/textutil.h"
#include "report/rptexpr.h"

namespace notilo {

namespace {

// FromText accepts a document only when its "format" member equals this text exactly and its
// "version" member equals this number.
constexpr const char* kFormatName = "Notiloje report template";
constexpr int kFormatVersion = 1;

// The name tables serve both directions: NameOf looks up a value's spelling when writing, and
// TJsonReader::Enum looks up a spelling's value when reading, so a spelling changed here changes
// the file format.
const std::vector<std::pair<TBandType, const char*>>& BandTypeNames() {
  static const std::vector<std::pair<TBandType, const char*>> names = {
      {TBandType::ReportTitle, "ReportTitle"}, {TBandType::PageHeader, "PageHeader"},
      {TBandType::Header, "Header"},           {TBandType::MasterData, "MasterData"},
      {TBandType::Footer, "Footer"},           {TBandType::PageFooter, "PageFooter"}};
  return names;
}

const std::vector<std::pair<TReportObjectKind, const char*>>& KindNames() {
  static const std::vector<std::pair<TReportObjectKind, const char*>> names = {
      {TReportObjectKind::Memo, "Memo"}, {TReportObjectKind::Line, "Line"}, {TReportObjectKind::Rectangle, "Rectangle"}};
  return names;
}

const std::vector<std::pair<THorzAlign, const char*>>& HAlignNames() {
  static const std::vector<std::pair<THorzAlign, const char*>> names = {
      {THorzAlign::Left, "left"}, {THorzAlign::Center, "center"}, {THorzAlign::Right, "right"}};
  return names;
}

const std::vector<std::pair<TVertAlign, const char*>>& VAlignNames() {
  static const std::vector<std::pair<TVertAlign, const char*>> names = {
      {TVertAlign::Top, "top"}, {TVertAlign::Center, "center"}, {TVertAlign::Bottom, "bottom"}};
  return names;
}

const std::vector<std::pair<TPageOrientation, const char*>>& OrientationNames() {
  static const std::vector<std::pair<TPageOrientation, const char*>> names = {
      {TPageOrientation::Portrait, "portrait"}, {TPageOrientation::Landscape, "landscape"}};
  return names;
}

// A value missing from the table writes an empty string, which Enum rejects as an unknown value
// when the file is read back.
template <typename T>
const char* NameOf(const std::vector<std::pair<T, const char*>>& names, T value) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  return "";
}

// Writes JSON in a fixed member order, so that a saved template reads well
// and saving a loaded template gives the same text.
class TJsonWriter {
public:
  // Every Open must be matched by a Close with the matching bracket, because depth_ sets the
  // indentation of all lines that follow.
  void Open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  // An empty container closes on its own line, as in "[]", because first_ is still true. Otherwise
  // the bracket goes on a new line at the outer depth. first_ becomes false so that the next
  // sibling gets a comma.
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();
    out_ += bracket;
    first_ = false;
  }
  // Each key starts on a new line, preceded by a comma unless it is the first in its container.
  void Key(const char* key) {
    Separator();
    Quote(key);
    out_ += ": ";
  }
  // Called before each element of an array, where there is no key to put the separator in front
  // of.
  void Item() { Separator(); }
  void String(const std::string& value) { Quote(value); }
  // FloatingPointShortest writes the fewest digits that read back to the same double, so 210
  // becomes "210" and 0.2 becomes "0.2". Loading a saved template therefore gives back the same
  // lengths.
  void Number(double value) {
    out_ += QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
  }
  void Bool(bool value) { out_ += value ? "true" : "false"; }
  void Member(const char* key, const std::string& value) { Key(key); String(value); }
  // Without this overload a string literal would convert to bool in preference to std::string, and
  // would be written as true.
  void Member(const char* key, const char* value) { Key(key); String(value); }
  void Member(const char* key, double value) { Key(key); Number(value); }
  void Member(const char* key, bool value) { Key(key); Bool(value); }
  // Leaves the writer's buffer moved from, so call it once, after the outermost Close.
  std::string Take() { return std::move(out_) + "\n"; }

private:
  void Separator() {
    if (!first_) out_ += ',';
    first_ = false;
    // The newline uses the current depth, so at depth 2 each member is indented by four spaces.
    NewLine();
  }
  void NewLine() {
    out_ += '\n';
    out_.append(depth_ * 2, ' ');
  }
  void Quote(const std::string& text) {
    out_ += '"';
    for (char c : text) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out_ += buffer;
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

// Writes its own key, so it must be called where a member is expected, inside an open object.
void WriteFont(TJsonWriter& w, const TReportFont& font) {
  w.Key("font");
  w.Open('{');
  w.Member("family", font.Family);
  w.Member("size", font.Size);
  w.Member("bold", font.Bold);
  w.Member("italic", font.Italic);
  w.Member("underline", font.Underline);
  w.Close('}');
}

void WriteFrame(TJsonWriter& w, const TReportFrame& frame) {
  w.Key("frame");
  w.Open('{');
  w.Member("left", frame.Left);
  w.Member("top", frame.Top);
  w.Member("right", frame.Right);
  w.Member("bottom", frame.Bottom);
  w.Member("width", frame.Width);
  w.Close('}');
}

// Memo-only members are written only for memos and lineWidth only for other kinds. ReadObject
// reads exactly the same split, so the two must change together.
void WriteObject(TJsonWriter& w, const TReportObject& object) {
  w.Open('{');
  w.Member("kind", NameOf(KindNames(), object.Kind));
  w.Member("name", object.Name);
  w.Member("x", object.X);
  w.Member("y", object.Y);
  w.Member("width", object.Width);
  w.Member("height", object.Height);
  if (object.Kind == TReportObjectKind::Memo) {
    w.Member("text", object.Text);
    WriteFont(w, object.Font);
    w.Member("hAlign", NameOf(HAlignNames(), object.HAlign));
    w.Member("vAlign", NameOf(VAlignNames(), object.VAlign));
    w.Member("wordWrap", object.WordWrap);
    w.Member("stretch", object.Stretch);
    WriteFrame(w, object.Frame);
  } else {
    w.Member("lineWidth", object.LineWidth);
  }
  // An empty condition is left out of the file. On reading, a missing "visible" member leaves the
  // field empty.
  if (!object.Visible.empty()) w.Member("visible", object.Visible);
  w.Close('}');
}

// Reads members of one JSON object; every fault names the member's path.
class TJsonReader {
public:
  // `path` ends with a dot, or is empty for the root. Fail appends the key, so a bad font size
  // reads "bands[2].objects[0].font.size: out of range".
  TJsonReader(const QJsonObject& object, std::string path) : object_(object), path_(std::move(path)) {}

  [[noreturn]] void Fail(const std::string& key, const std::string& what) const {
    throw EReportTemplate(path_ + key + ": " + what);
  }
  bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }
  // A key that is present with the JSON value null is not undefined, so it passes here and is then
  // rejected by the typed readers below.
  QJsonValue Required(const char* key) const {
    QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined()) Fail(key, "missing");
    return value;
  }
  std::string String(const char* key) const {
    QJsonValue value = Required(key);
    if (!value.isString()) Fail(key, "text expected");
    return value.toString().toStdString();
  }
  // isDouble is true for any JSON number, integral or not.
  double Number(const char* key) const {
    QJsonValue value = Required(key);
    if (!value.isDouble()) Fail(key, "number expected");
    return value.toDouble();
  }
  // Accepts 0 up to kReportMaxLength inclusive. Negative lengths and NaN-free values beyond the
  // bound fail with the member's path.
  double Length(const char* key) const {
    double value = Number(key);
    if (value < 0 || value > kReportMaxLength) Fail(key, "length out of range");
    return value;
  }
  bool Bool(const char* key) const {
    QJsonValue value = Required(key);
    if (!value.isBool()) Fail(key, "true or false expected");
    return value.toBool();
  }
  QJsonObject Object(const char* key) const {
    QJsonValue value = Required(key);
    if (!value.isObject()) Fail(key, "object expected");
    return value.toObject();
  }
  QJsonArray Array(const char* key) const {
    QJsonValue value = Required(key);
    if (!value.isArray()) Fail(key, "list expected");
    return value.toArray();
  }
  // Spellings must match case exactly. Fail never returns, so no value is needed after the loop.
  template <typename T>
  T Enum(const char* key, const std::vector<std::pair<T, const char*>>& names) const {
    std::string text = String(key);
    for (const auto& [value, name] : names) {
      if (text == name) return value;
    }
    Fail(key, "unknown value \"" + text + "\"");
  }
  const std::string& Path() const { return path_; }

private:
  QJsonObject object_;
  std::string path_;
};

// The error path names the element, as in "bands[3]: object expected".
QJsonObject ArrayObject(const QJsonArray& array, int index, const std::string& path) {
  if (!array[index].isObject()) throw EReportTemplate(path + "[" + std::to_string(index) + "]: object expected");
  return array[index].toObject();
}

// Members are read in a fixed order, so the first fault met stops the load and is the only one
// reported.
std::unique_ptr<TReportObject> ReadObject(const TJsonReader& r) {
  auto object = std::make_unique<TReportObject>();
  object->Kind = r.Enum("kind", KindNames());
  object->Name = r.String("name");
  object->X = r.Length("x");
  object->Y = r.Length("y");
  object->Width = r.Length("width");
  object->Height = r.Length("height");
  if (object->Kind == TReportObjectKind::Memo) {
    object->Text = r.String("text");
    // The font's own reader extends the path, so its faults name members such as
    // "objects[1].font.family".
    TJsonReader font(r.Object("font"), r.Path() + "font.");
    object->Font.Family = font.String("family");
    object->Font.Size = font.Number("size");
    // The size must lie above 0 and at most kReportMaxFontSize. Length is not used here because a
    // size of 0 must fail.
    if (object->Font.Size <= 0 || object->Font.Size > kReportMaxFontSize) font.Fail("size", "out of range");
    object->Font.Bold = font.Bool("bold");
    object->Font.Italic = font.Bool("italic");
    object->Font.Underline = font.Bool("underline");
    object->HAlign = r.Enum("hAlign", HAlignNames());
    object->VAlign = r.Enum("vAlign", VAlignNames());
    object->WordWrap = r.Bool("wordWrap");
    object->Stretch = r.Bool("stretch");
    TJsonReader frame(r.Object("frame"), r.Path() + "frame.");
    object->Frame.Left = frame.Bool("left");
    object->Frame.Top = frame.Bool("top");
    object->Frame.Right = frame.Bool("right");
    object->Frame.Bottom = frame.Bool("bottom");
    object->Frame.Width = frame.Length("width");
  } else {
    object->LineWidth = r.Length("lineWidth");
  }
  // The only optional member; all others must be present.
  if (r.Has("visible")) object->Visible = r.String("visible");
  return object;
}

std::unique_ptr<TReportBand> ReadBand(const TJsonReader& r) {
  auto band = std::make_unique<TReportBand>();
  band->Type = r.Enum("type", BandTypeNames());
  band->Name = r.String("name");
  band->Height = r.Length("height");
  band->DataSource = r.String("dataSource");
  band->ReprintOnNewPage = r.Bool("reprintOnNewPage");
  QJsonArray objects = r.Array("objects");
  for (int i = 0; i < objects.size(); ++i) {
    // The element path holds the index and a trailing dot, while ArrayObject gets the bare array
    // path and adds the index itself.
    std::string path = r.Path() + "objects[" + std::to_string(i) + "].";
    band->Objects.push_back(ReadObject(TJsonReader(ArrayObject(objects, i, r.Path() + "objects"), path)));
  }
  return band;
}

}  // namespace

const char* BandTypeName(TBandType type) { return NameOf(BandTypeNames(), type); }

const char* ObjectKindName(TReportObjectKind kind) { return NameOf(KindNames(), kind); }

// Compares upper-cased names, so "Total" finds "TOTAL". The pointer stays valid only while
// Variables is not resized.
const TReportVariable* TReportTemplate::FindVariable(const std::string& name) const {
  std::string key = UpperCase(name);
  for (const TReportVariable& variable : Variables) {
    if (UpperCase(variable.Name) == key) return &variable;
  }
  return nullptr;
}

// A match keeps its stored spelling and only gets the new value. A new variable is appended with
// `name` as given.
void TReportTemplate::SetVariable(const std::string& name, const std::string& value) {
  std::string key = UpperCase(name);
  for (TReportVariable& variable : Variables) {
    if (UpperCase(variable.Name) == key) {
      variable.Value = value;
      return;
    }
  }
  Variables.push_back({name, value});
}

// The pointers are into the template's own objects, and are writable even though this method is
// const. They stay valid only while those objects are kept.
std::vector<TReportObject*> TReportTemplate::Memos() const {
  std::vector<TReportObject*> memos;
  for (const auto& band : Bands) {
    for (const auto& object : band->Objects) {
      if (object->Kind == TReportObjectKind::Memo) memos.push_back(object.get());
    }
  }
  return memos;
}

// The band is appended after all existing ones and is named after its type, such as "MasterData".
// That name is not made unique.
TReportBand* TReportTemplate::AddBand(TBandType type) {
  auto band = std::make_unique<TReportBand>();
  band->Type = type;
  band->Name = BandTypeName(type);
  Bands.push_back(std::move(band));
  return Bands.back().get();
}

// Tries numbers from 1 upward and returns the first free one, ignoring case. With "Memo1" and
// "Memo3" in use, prefix "Memo" gives "Memo2".
std::string TReportTemplate::UniqueObjectName(const std::string& prefix) const {
  std::vector<std::string> used;
  for (const auto& band : Bands) {
    for (const auto& object : band->Objects) used.push_back(UpperCase(object->Name));
  }
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (std::find(used.begin(), used.end(), UpperCase(name)) == used.end()) return name;
  }
}

// The page returns to its default settings as well, not just the lists.
void TReportTemplate::Clear() {
  Page = TPageSettings();
  Variables.clear();
  Bands.clear();
}

std::string TReportTemplate::ToText() const {
  TJsonWriter w;
  w.Open('{');
  w.Member("format", kFormatName);
  // The cast picks the number overload; an int would be ambiguous between the double and bool
  // overloads.
  w.Member("version", static_cast<double>(kFormatVersion));
  w.Key("page");
  w.Open('{');
  w.Member("paper", Page.Paper);
  w.Member("width", Page.Width);
  w.Member("height", Page.Height);
  w.Member("orientation", NameOf(OrientationNames(), Page.Orientation));
  w.Member("marginLeft", Page.MarginLeft);
  w.Member("marginTop", Page.MarginTop);
  w.Member("marginRight", Page.MarginRight);
  w.Member("marginBottom", Page.MarginBottom);
  w.Close('}');
  w.Key("variables");
  w.Open('[');
  for (const TReportVariable& variable : Variables) {
    w.Item();
    w.Open('{');
    w.Member("name", variable.Name);
    w.Member("value", variable.Value);
    w.Close('}');
  }
  w.Close(']');
  w.Key("bands");
  w.Open('[');
  for (const auto& band : Bands) {
    w.Item();
    w.Open('{');
    w.Member("type", BandTypeName(band->Type));
    w.Member("name", band->Name);
    w.Member("height", band->Height);
    w.Member("dataSource", band->DataSource);
    w.Member("reprintOnNewPage", band->ReprintOnNewPage);
    w.Key("objects");
    w.Open('[');
    for (const auto& object : band->Objects) {
      w.Item();
      WriteObject(w, *object);
    }
    w.Close(']');
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
  return w.Take();
}

// Checks run in a fixed order: parsing, a root object, the format name, the version, then the
// page, the variables and the bands. The first fault stops the load with an exception, and nothing
// partly built is returned.
std::unique_ptr<TReportTemplate> TReportTemplate::FromText(const std::string& text) {
  QJsonParseError error;
  QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // QJsonDocument gives a null document on a parse failure; the offset is a byte position in
  // `text`.
  if (document.isNull()) {
    throw EReportTemplate("not a report template (" + error.errorString().toStdString() + " at offset " +
                          std::to_string(error.offset) + ")");
  }
  if (!document.isObject()) throw EReportTemplate("not a report template");
  TJsonReader root(document.object(), "");
  if (root.String("format") != kFormatName) throw EReportTemplate("not a report template");
  double version = root.Number("version");
  // The version must equal the supported one exactly, so 1 and 1.0 load but 1.5 or 2 are rejected
  // with their number in the message.
  if (version != kFormatVersion) {
    throw EReportTemplate("template version " + ReportNumberToText(version) + " is not supported");
  }
  auto result = std::make_unique<TReportTemplate>();
  TJsonReader page(root.Object("page"), "page.");
  result->Page.Paper = page.String("paper");
  result->Page.Width = page.Length("width");
  result->Page.Height = page.Length("height");
  // Either side below kReportMinPageSize fails. The fault is reported under "width" even when only
  // the height is too small.
  if (result->Page.Width < kReportMinPageSize || result->Page.Height < kReportMinPageSize) {
    page.Fail("width", "page too small");
  }
  result->Page.Orientation = page.Enum("orientation", OrientationNames());
  result->Page.MarginLeft = page.Length("marginLeft");
  result->Page.MarginTop = page.Length("marginTop");
  result->Page.MarginRight = page.Length("marginRight");
  result->Page.MarginBottom = page.Length("marginBottom");
  QJsonArray variables = root.Array("variables");
  for (int i = 0; i < variables.size(); ++i) {
    // Variable names are not checked for duplicates here. FindVariable and SetVariable then act on
    // the first match.
    TJsonReader r(ArrayObject(variables, i, "variables"), "variables[" + std::to_string(i) + "].");
    result->Variables.push_back({r.String("name"), r.String("value")});
  }
  QJsonArray bands = root.Array("bands");
  for (int i = 0; i < bands.size(); ++i) {
    result->Bands.push_back(ReadBand(TJsonReader(ArrayObject(bands, i, "bands"), "bands[" + std::to_string(i) + "].")));
  }
  return result;
}

// Opening faults and content faults get different messages, and both name the file.
std::unique_ptr<TReportTemplate> TReportTemplate::LoadFromFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw EReportTemplate("Cannot open report template \"" + path + "\": " + file.errorString().toStdString());
  }
  QByteArray content = file.readAll();
  // Faults from FromText are raised again with the file's path in front, so the caller learns
  // which file is bad.
  try {
    return FromText(content.toStdString());
  } catch (const EReportTemplate& e) {
    throw EReportTemplate("Invalid report template \"" + path + "\": " + e.Message());
  }
}

// The text is built in full before anything is written. File errors become EReportTemplate with
// the path in the message.
void TReportTemplate::SaveToFile(const std::string& path) const {
  try {
    WriteFileSafely(path, ToText());
  } catch (const EFileError& e) {
    throw EReportTemplate("Cannot save report template \"" + path + "\": " + e.Message());
  }
}

// Bands hold objects through unique_ptr, so they are compared field by field, with each object
// compared by value. Order counts: the same bands in another order are not the same. Memo fields
// are compared for every kind, not only for memos.
bool SameTemplate(const TReportTemplate& a, const TReportTemplate& b) {
  if (!(a.Page == b.Page) || a.Variables != b.Variables || a.Bands.size() != b.Bands.size()) return false;
  for (size_t i = 0; i < a.Bands.size(); ++i) {
    const TReportBand& x = *a.Bands[i];
    const TReportBand& y = *b.Bands[i];
    if (x.Type != y.Type || x.Name != y.Name || x.Height != y.Height || x.DataSource != y.DataSource ||
        x.ReprintOnNewPage != y.ReprintOnNewPage || x.Objects.size() != y.Objects.size()) {
      return false;
    }
    for (size_t j = 0; j < x.Objects.size(); ++j) {
      if (!(*x.Objects[j] == *y.Objects[j])) return false;
    }
  }
  return true;
}

}  // namespace notilo
