#pragma once
// A report template: the page, the named variables and the bands with their
// objects. Lengths are millimetres; object positions are relative to the left
// margin and the top of their band. The file format is described in
// report/TEMPLATE-FORMAT.md.
#include <memory>
#include <string>
#include <vector>

#include "report/rptvalue.h"

namespace notilo {

// Bounds that a template file keeps, so that what is saved can be loaded.
constexpr double kReportMaxLength = 10000;   // millimetres
constexpr double kReportMinPageSize = 10;    // millimetres, either side of the paper
constexpr double kReportMaxFontSize = 500;   // points; a size must be above 0

enum class TBandType { ReportTitle, PageHeader, Header, MasterData, Footer, PageFooter };
enum class THorzAlign { Left, Center, Right };
enum class TVertAlign { Top, Center, Bottom };
enum class TReportObjectKind { Memo, Line, Rectangle };
enum class TPageOrientation { Portrait, Landscape };

struct TReportFont {
  std::string Family = "Helvetica";
  double Size = 10;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TReportFont&) const = default;
};

struct TReportFrame {
  bool Left = false;
  bool Top = false;
  bool Right = false;
  bool Bottom = false;
  double Width = 0.2;
  bool Any() const { return Left || Top || Right || Bottom; }
  bool operator==(const TReportFrame&) const = default;
};

// A memo, a line (from (X, Y) to (X + Width, Y + Height)) or a rectangle.
// Text, font, alignment, wrapping, stretching and frame belong to memos only.
struct TReportObject {
  TReportObjectKind Kind = TReportObjectKind::Memo;
  std::string Name;
  double X = 0;
  double Y = 0;
  double Width = 30;
  double Height = 5;
  std::string Text;
  TReportFont Font;
  THorzAlign HAlign = THorzAlign::Left;
  TVertAlign VAlign = TVertAlign::Top;
  bool WordWrap = true;
  // A stretching memo grows downwards to show all its text, and its band with it.
  bool Stretch = false;
  TReportFrame Frame;
  double LineWidth = 0.2;  // lines and rectangles
  // An expression: the object is printed only when it holds; empty prints it always.
  std::string Visible;
  bool operator==(const TReportObject&) const = default;
};

struct TReportBand {
  TBandType Type = TBandType::MasterData;
  std::string Name;
  double Height = 10;
  // The link name of the data source whose records the band is printed for
  // (Header and MasterData); empty prints the band once.
  std::string DataSource;
  // A Header band printed again at the top of each new page of its master data.
  bool ReprintOnNewPage = false;
  std::vector<std::unique_ptr<TReportObject>> Objects;
};

struct TPageSettings {
  std::string Paper = "A4";  // a name for the designer; Width and Height rule
  double Width = 210;        // portrait width
  double Height = 297;       // portrait height
  TPageOrientation Orientation = TPageOrientation::Portrait;
  double MarginLeft = 10;
  double MarginTop = 10;
  double MarginRight = 10;
  double MarginBottom = 10;
  double PageWidth() const { return Orientation == TPageOrientation::Portrait ? Width : Height; }
  double PageHeight() const { return Orientation == TPageOrientation::Portrait ? Height : Width; }
  bool operator==(const TPageSettings&) const = default;
};

struct TReportVariable {
  std::string Name;
  std::string Value;  // an expression text
  bool operator==(const TReportVariable&) const = default;
};

class TReportTemplate {
public:
  TPageSettings Page;
  std::vector<TReportVariable> Variables;
  std::vector<std::unique_ptr<TReportBand>> Bands;

  // Names compared ignoring ASCII case.
  bool HasVariable(const std::string& name) const { return FindVariable(name) != nullptr; }
  const TReportVariable* FindVariable(const std::string& name) const;
  // Sets the expression text of a variable, adding it when the template lacks it.
  void SetVariable(const std::string& name, const std::string& value);

  // Every memo of every band, in band and object order.
  std::vector<TReportObject*> Memos() const;
  TReportBand* AddBand(TBandType type);
  // A name not yet used by any object, made of `prefix` and a number.
  std::string UniqueObjectName(const std::string& prefix) const;
  void Clear();

  // Raises EReportTemplate with a message naming the file and the fault.
  static std::unique_ptr<TReportTemplate> LoadFromFile(const std::string& path);
  static std::unique_ptr<TReportTemplate> FromText(const std::string& text);
  // Written whole to a temporary file and renamed over `path`.
  void SaveToFile(const std::string& path) const;
  std::string ToText() const;
};

bool SameTemplate(const TReportTemplate& a, const TReportTemplate& b);

const char* BandTypeName(TBandType type);
const char* ObjectKindName(TReportObjectKind kind);

}  // namespace notilo
