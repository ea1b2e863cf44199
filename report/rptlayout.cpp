/*
 * Lays out a report template into prepared pages of positioned lines, rectangles and wrapped text.
 * A layouter walks the template's bands in order, prints data bands once per record of their bound
 * source, and measures each band by evaluating its memo texts through a shared layout context and
 * wrapping them with font metrics at a fixed resolution. When a band does not fit, the page footer
 * is placed, a new page starts with title, page header and reprinted headers, and stretching memos
 * may continue over pages. Texts that refer to the page count are recorded with a snapshot of the
 * current records and evaluated again once the last page exists.
 */
#include "report/rptlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/textutil.h"
#include "report/rptexpr.h"

namespace notilo {

QFont ToQFont(const TReportFont& font) {
  QFont result(QString::fromStdString(font.Family));
  result.setPointSizeF(font.Size);
  result.setBold(font.Bold);
  result.setItalic(font.Italic);
  result.setUnderline(font.Underline);
  return result;
}

double LineAscent(const QFontMetricsF& metrics, double lineHeight) {
  const double ascent = metrics.ascent();
  const double glyphs = ascent + metrics.descent();
  return glyphs > 0 ? std::min(ascent, lineHeight * ascent / glyphs) : ascent;
}

namespace {

// Text is measured at a fixed high resolution, independent of any screen or printer.
constexpr double kMeasureDpi = 1200;
constexpr double kMmPerInch = 25.4;

// How many characters of `text` from `start` fit `maxWidth`: at least one, all
// when the rest fits, never half a surrogate pair. Measures about log(n)
// prefixes, so a huge word is broken in time proportional to its length.
qsizetype FitFrom(const QFontMetricsF& metrics, const QString& text, qsizetype start, double maxWidth) {
  // Returns 0 when `start` is at or past the end, since `rest` is then not positive and the final
  // clamp wins over the minimum of one.
  const qsizetype rest = text.size() - start;
  auto fits = [&](qsizetype count) { return metrics.horizontalAdvance(text.mid(start, count)) <= maxWidth; };
  qsizetype good = 0;
  qsizetype bad = 0;
  // Doubling probe: counts 1, 2, 4, ... capped at `rest`, until one fails or the whole rest fits.
  // Example: rest 10 and 6 characters fit: 1, 2, 4 fit, 8 fails, leaving good 4, bad 8.
  for (qsizetype count = 1; rest > 0; count = std::min(count * 2, rest)) {
    if (!fits(count)) {
      bad = count;
      break;
    }
    good = count;
    if (count == rest) break;
  }
  // Bisects between the last fitting and first failing count; continuing the example, 6 fits and 7
  // fails, so 6 is the answer. When all of the rest fit, `bad` stays 0 and this loop is skipped.
  while (bad - good > 1) {
    qsizetype middle = good + (bad - good) / 2;
    (fits(middle) ? good : bad) = middle;
  }
  qsizetype fit = std::max<qsizetype>(good, 1);
  // A high surrogate at the cut is either taken with its partner when it is the only character, or
  // left for the next piece.
  if (fit < rest && text.at(start + fit - 1).isHighSurrogate()) fit += fit == 1 ? 1 : -1;
  return std::min(fit, rest);
}

// The word in pieces that each end in a hyphen, but for the last.
QStringList AfterHyphens(const QString& word) {
  QStringList parts;
  qsizetype start = 0;
  // The last character is never a split point, so a trailing hyphen stays on the last part; `i >
  // start` keeps a lone or repeated hyphen from forming a part of its own. Example:
  // "well-known-fact" gives "well-", "known-", "fact".
  for (qsizetype i = 0; i + 1 < word.size(); ++i) {
    if (word[i] == QLatin1Char('-') && i > start) {
      parts.push_back(word.mid(start, i + 1 - start));
      start = i + 1;
    }
  }
  parts.push_back(word.mid(start));
  return parts;
}

// Builds font metrics against a one-pixel image whose resolution is set to kMeasureDpi, so widths
// in dots convert to millimetres the same way everywhere; metrics are cached per font.
class TTextMeasurer {
public:
  TTextMeasurer() : device_(1, 1, QImage::Format_ARGB32) {
    // 1200 / 25.4 * 1000 is about 47244.09 dots per metre, rounded to 47244.
    int dotsPerMeter = static_cast<int>(kMeasureDpi / kMmPerInch * 1000 + 0.5);
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
  }

  // Breaks `text` into the lines that fit `width` millimetres.
  std::vector<std::string> Wrap(const std::string& text, const TReportFont& font, double width, bool wordWrap) {
    const QFontMetricsF& metrics = Metrics(font);
    // Millimetres to measuring dots: a 50 mm memo allows about 2362 dots.
    double maxWidth = width / kMmPerInch * kMeasureDpi;
    std::vector<std::string> lines;
    QString all = QString::fromStdString(text);
    // Removing carriage returns lets CRLF and LF texts split into the same paragraphs.
    all.remove(QLatin1Char('\r'));
    for (const QString& paragraph : all.split(QLatin1Char('\n'))) {
      // Without word wrap each paragraph is one line however wide it is.
      if (!wordWrap) {
        lines.push_back(paragraph.toStdString());
        continue;
      }
      QString line;
      auto fits = [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= maxWidth; };
      // Splitting on single spaces turns a run of spaces into empty words, which keep their
      // separators between words; at the start of a line an empty word adds nothing, so leading
      // spaces there are dropped.
      for (const QString& word : paragraph.split(QLatin1Char(' '))) {
        const QString separator = line.isEmpty() ? QString() : QStringLiteral(" ");
        if (fits(line + separator + word)) {
          line += separator + word;
          continue;
        }
        // A word that does not fit breaks after a hyphen before it breaks inside.
        const QStringList parts = AfterHyphens(word);
        qsizetype part = 0;
        QString head;
        while (part < parts.size() && fits(line + separator + head + parts[part])) head += parts[part++];
        if (!head.isEmpty()) line += separator + head;
        // The current line, with whatever head was added, is finished and the remaining parts
        // start a fresh line.
        if (!line.isEmpty()) lines.push_back(line.toStdString());
        line.clear();
        for (; part < parts.size(); ++part) {
          // Parts are joined without a space because each already ends in its hyphen.
          if (fits(line + parts[part])) {
            line += parts[part];
            continue;
          }
          if (!line.isEmpty()) lines.push_back(line.toStdString());
          // A part wider than the memo is broken where it stops fitting.
          const QString& piece = parts[part];
          qsizetype start = 0;
          // Emits full-width chunks while more of the part remains; a part that fits alone skips
          // this loop whole. The tail becomes the current line so following words can join it.
          for (qsizetype fit = FitFrom(metrics, piece, start, maxWidth); start + fit < piece.size();
               fit = FitFrom(metrics, piece, start, maxWidth)) {
            lines.push_back(piece.mid(start, fit).toStdString());
            start += fit;
          }
          line = piece.mid(start);
        }
      }
      // Each paragraph ends with a pushed line, so an empty paragraph still takes one empty line.
      lines.push_back(line.toStdString());
    }
    return lines;
  }

  double LineHeight(const TReportFont& font) {
    // The font's line spacing in millimetres, capped at kMaxLineSpacing times the point size in
    // millimetres (a 10 pt font is 10 / 72 * 25.4, about 3.53 mm).
    const double spacing = Metrics(font).lineSpacing() / kMeasureDpi * kMmPerInch;
    return std::min(spacing, kMaxLineSpacing * font.Size / 72 * kMmPerInch);
  }

private:
  using TFontKey = std::tuple<std::string, double, bool, bool, bool>;

  // Metrics live in the map behind unique_ptr, so the returned reference stays valid while the
  // measurer exists; the key covers every font field that reaches ToQFont.
  const QFontMetricsF& Metrics(const TReportFont& font) {
    TFontKey key{font.Family, font.Size, font.Bold, font.Italic, font.Underline};
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, std::make_unique<QFontMetricsF>(ToQFont(font), &device_)).first;
    return *it->second;
  }

  QImage device_;
  std::map<TFontKey, std::unique_ptr<QFontMetricsF>> cache_;
};

// Variables refer to variables; each level recurses, so a hostile chain is cut off.
constexpr size_t kMaxVariableNesting = 100;

// Resolves names while laying out: fields of the current records, variables,
// page and line numbers. A snapshot replaces the live records for texts that
// are evaluated again once the page count is known.
class TLayoutContext : public TExprContext {
public:
  // Link and variable names are stored upper-cased so lookups ignore case. Links bound to null are
  // left out and so count as unbound. For a duplicated variable name the first definition wins; a
  // blank value is stored as null and resolves to an empty value.
  TLayoutContext(const TReportTemplate& reportTemplate, const TReportDataLinks& links) {
    for (const auto& [name, source] : links) {
      if (source) links_.emplace(UpperCase(name), source);
    }
    for (const TReportVariable& variable : reportTemplate.Variables) {
      std::string key = UpperCase(variable.Name);
      if (variables_.count(key)) continue;
      try {
        bool empty = variable.Value.find_first_not_of(" \t\r\n") == std::string::npos;
        variables_.emplace(key, empty ? nullptr : std::make_unique<TReportExpression>(variable.Value));
      } catch (const EReportExpression& e) {
        throw EReportExpression("Variable \"" + variable.Name + "\": " + e.Message());
      }
    }
  }

  TReportDataSource* Link(const std::string& name) const {
    auto it = links_.find(UpperCase(name));
    return it == links_.end() ? nullptr : it->second;
  }

  void FirstOfEach() {
    for (const auto& entry : links_) entry.second->First();
  }

  // Whether the names, or the variables among them, refer to the page count.
  bool UsesPageCount(const std::vector<std::string>& names) {
    std::vector<const std::vector<std::string>*> pending = {&names};
    std::unordered_set<std::string> seen;
    while (!pending.empty()) {
      const std::vector<std::string>* current = pending.back();
      pending.pop_back();
      for (const std::string& name : *current) {
        std::string key = UpperCase(name);
        if (key == "TOTALPAGES") return true;
        auto variable = variables_.find(key);
        if (variable != variables_.end() && variable->second && seen.insert(key).second) {
          pending.push_back(&variable->second->Names());
        }
      }
    }
    return false;
  }

  using TSnapshot = std::unordered_map<std::string, std::vector<TReportValue>>;

  // Every link gets an entry; a source at its end gets an empty one, which Field then reads as an
  // empty value. Values are kept in field order so FieldIndex can address them.
  TSnapshot TakeSnapshot() const {
    TSnapshot snapshot;
    for (const auto& [key, source] : links_) {
      std::vector<TReportValue>& values = snapshot[key];
      if (source->Eof()) continue;
      size_t count = source->FieldNames().size();
      for (size_t i = 0; i < count; ++i) values.push_back(source->FieldValue(static_cast<int>(i)));
    }
    return snapshot;
  }

  // Page and line counters come first; then a dotted name whose part before the first dot is a
  // link reads that field; any other name, dotted or not, must be a variable.
  TReportValue ResolveName(const std::string& name) override {
    std::string key = UpperCase(name);
    if (key == "PAGE#") return TReportValue::Number(Page);
    if (key == "TOTALPAGES") return TReportValue::Number(TotalPages);
    if (key == "LINE#") return TReportValue::Number(Line);
    size_t dot = key.find('.');
    if (dot != std::string::npos) {
      auto link = links_.find(key.substr(0, dot));
      if (link != links_.end()) return Field(link->first, *link->second, name, name.substr(dot + 1));
    }
    auto variable = variables_.find(key);
    if (variable == variables_.end()) throw EReportExpression("Unknown name \"" + name + "\"");
    if (!variable->second) return {};
    // `evaluating_` holds the variables on the current evaluation stack, so meeting one again
    // means a cycle. It is emptied of the key on every exit, normal or thrown, so later lookups
    // start clean.
    if (!evaluating_.insert(key).second) throw EReportExpression("Variable \"" + name + "\" refers to itself");
    if (evaluating_.size() > kMaxVariableNesting) {
      evaluating_.erase(key);
      throw EReportExpression("Variable \"" + name + "\" is nested too deeply in other variables");
    }
    try {
      TReportValue value = variable->second->Evaluate(*this);
      evaluating_.erase(key);
      return value;
    } catch (...) {
      evaluating_.erase(key);
      throw;
    }
  }

  // Counters the layouter sets before each evaluation; Page is 1-based and TotalPages is
  // provisional until ResolveDeferred.
  int Page = 0;
  int TotalPages = 0;
  int Line = 0;
  // When set, fields are read from this snapshot instead of the live sources.
  const TSnapshot* Snapshot = nullptr;

private:
  // The field is looked up in the live source even in snapshot mode, so an unknown field raises in
  // both modes.
  TReportValue Field(const std::string& linkKey, const TReportDataSource& source, const std::string& name,
                     const std::string& field) const {
    int index = source.FieldIndex(field);
    if (index < 0) throw EReportExpression("Unknown field \"" + name + "\"");
    if (Snapshot) {
      auto values = Snapshot->find(linkKey);
      if (values == Snapshot->end() || index >= static_cast<int>(values->second.size())) return {};
      return values->second[index];
    }
    return source.Eof() ? TReportValue() : source.FieldValue(index);
  }

  std::unordered_map<std::string, TReportDataSource*> links_;
  std::unordered_map<std::string, std::unique_ptr<TReportExpression>> variables_;
  std::unordered_set<std::string> evaluating_;
};

// A text that refers to the page count, evaluated again once it is known.
struct TDeferredText {
  // Zero-based page index and index of the item within that page's items, fixed when the item is
  // placed.
  size_t Page = 0;
  size_t Item = 0;
  const TReportObject* Memo = nullptr;
  const TReportText* Text = nullptr;
  int Line = 0;
  TLayoutContext::TSnapshot Snapshot;
};

class TLayouter {
public:
  // The negated comparisons also reject a NaN size or margin. Only the first page header and first
  // page footer band are used; the footer's height is reserved at the bottom of each page.
  TLayouter(TReportTemplate& reportTemplate, const TReportDataLinks& links, const TBeginPageHandler& onBeginPage)
      : template_(reportTemplate), context_(reportTemplate, links), onBeginPage_(onBeginPage) {
    const TPageSettings& page = template_.Page;
    if (!(page.Width >= kReportMinPageSize && page.Height >= kReportMinPageSize)) {
      throw EReport("The page of " + ReportNumberToText(page.Width) + " x " + ReportNumberToText(page.Height) +
                    " mm is too small");
    }
    if (!(page.PageWidth() - page.MarginLeft - page.MarginRight > 0 &&
          page.PageHeight() - page.MarginTop - page.MarginBottom > 0)) {
      throw EReport("The margins leave no room on the page");
    }
    bodyTop_ = page.MarginTop;
    pageBottom_ = page.PageHeight() - page.MarginBottom;
    footerTop_ = pageBottom_;
    for (const auto& band : template_.Bands) {
      if (band->Type == TBandType::PageHeader && !pageHeader_) pageHeader_ = band.get();
      if (band->Type == TBandType::PageFooter && !pageFooter_) pageFooter_ = band.get();
    }
    if (pageFooter_) footerTop_ = pageBottom_ - pageFooter_->Height;
  }

  // All header and master data sources are checked as bound before any page exists, so a missing
  // binding fails without partial output.
  std::unique_ptr<TPreparedReport> Run() {
    // Every report reads its sources from the start, whatever an earlier one left.
    context_.FirstOfEach();
    for (const auto& band : template_.Bands) {
      if (band->Type == TBandType::ReportTitle && !title_) title_ = band.get();
      if (!band->DataSource.empty() && (band->Type == TBandType::Header || band->Type == TBandType::MasterData)) {
        TReportDataSource* source = context_.Link(band->DataSource);
        if (!source) throw EReport("Data source \"" + band->DataSource + "\" of band \"" + band->Name + "\" is not bound");
      }
    }
    StartPage();
    std::vector<const TReportBand*> reprint;
    for (const auto& band : template_.Bands) {
      switch (band->Type) {
        // Headers marked for reprint collect until the next master data band, which repeats them
        // at the top of each new page it starts; the list is then emptied so they do not reprint
        // for later groups.
        case TBandType::Header:
          if (band->ReprintOnNewPage) reprint.push_back(band.get());
          ForEachRecord(*band, false);
          break;
        case TBandType::MasterData:
          reprint_ = reprint;
          ForEachRecord(*band, true);
          reprint_.clear();
          reprint.clear();
          break;
        // Footer bands print once; title and page bands are placed by StartPage and EndPage, and
        // other types are skipped.
        case TBandType::Footer: PrintBand(*band); break;
        default: break;
      }
    }
    EndPage();
    ResolveDeferred();
    return std::move(result_);
  }

private:
  // A band without a source, or with an unbound one, prints once. Otherwise Line counts records
  // from 1 for each run over the source.
  void ForEachRecord(const TReportBand& band, bool master) {
    TReportDataSource* source = band.DataSource.empty() ? nullptr : context_.Link(band.DataSource);
    if (!source) {
      PrintBand(band);
      return;
    }
    context_.Line = 0;
    for (source->First(); !source->Eof(); source->Next()) {
      ++context_.Line;
      PrintBand(band);
    }
    // A one-record source stays readable for page headers and footers.
    if (!master) source->First();
  }

  // The page number is the count of pages, so it is 1-based, and the handler sees it before any
  // band of the page is placed. `pageBodyStart_` marks where the body begins after title, page
  // header and reprinted headers.
  void StartPage() {
    TPreparedPage page;
    page.Width = template_.Page.PageWidth();
    page.Height = template_.Page.PageHeight();
    page.Orientation = template_.Page.Orientation;
    result_->Pages.push_back(std::move(page));
    context_.Page = static_cast<int>(result_->Pages.size());
    if (onBeginPage_) onBeginPage_(context_.Page);
    y_ = bodyTop_;
    if (context_.Page == 1 && title_) PlaceBand(Measure(*title_), y_);
    if (pageHeader_) PlaceBand(Measure(*pageHeader_), y_);
    for (const TReportBand* band : reprint_) PlaceBand(Measure(*band), y_);
    pageBodyStart_ = y_;
  }

  void EndPage() {
    if (!pageFooter_) return;
    // A local y keeps the footer from moving `y_`.
    double y = footerTop_;
    PlaceBand(Measure(*pageFooter_), y);
  }

  struct TMeasuredBand {
    double Height = 0;
    std::vector<TPreparedItem> Items;
    std::vector<const TReportObject*> Sources;
    std::vector<const TReportText*> Deferred;
  };

  void PrintBand(const TReportBand& band) {
    TMeasuredBand measured = Measure(band);
    // A band moves to a new page only when something already sits in the body; on a fresh page it
    // stays and may be split. It is measured again because its texts may use the new page number.
    if (y_ + measured.Height > footerTop_ + 1e-9 && y_ > pageBodyStart_) {
      EndPage();
      StartPage();
      measured = Measure(band);
    }
    // A band taller than the room of a whole page goes on over the next pages.
    while (y_ + measured.Height > footerTop_ + 1e-9) {
      std::optional<TMeasuredBand> rest = SplitBand(measured, footerTop_ - y_);
      // When no split is possible the band is placed whole and runs past the footer top.
      if (!rest) break;
      PlaceBand(std::move(measured), y_);
      EndPage();
      StartPage();
      measured = std::move(*rest);
    }
    PlaceBand(std::move(measured), y_);
  }

  // Keeps on this page the lines of the band's stretching memos that fit
  // `room` and returns the rest, at the top of a band of its own; the other
  // objects stay whole on this page. Nothing when no line would move on, or
  // when a text still waits for the page count.
  std::optional<TMeasuredBand> SplitBand(TMeasuredBand& band, double room) {
    // Only stretching memos are split; Items, Sources and Deferred share indices.
    auto stretching = [&](size_t i) {
      return band.Sources[i]->Kind == TReportObjectKind::Memo && band.Sources[i]->Stretch;
    };
    TMeasuredBand rest;
    std::vector<size_t> kept(band.Items.size());
    bool placedALine = false;
    for (size_t i = 0; i < band.Items.size(); ++i) {
      if (!stretching(i)) continue;
      // A deferred text is rewrapped whole after layout, so its lines cannot be divided now.
      if (band.Deferred[i]) return std::nullopt;
      const TPreparedItem& item = band.Items[i];
      double space = room - item.Y - 2 * kMemoPadding;
      // Lines that fit below the memo's top and padding. Were kMemoPadding 1, room 30, Y 4 and
      // lines of 5 mm: space 24, so four lines stay.
      size_t fit = space > 0 && item.LineHeight > 0 ? static_cast<size_t>(space / item.LineHeight) : 0;
      kept[i] = std::min(fit, item.Lines.size());
      placedALine = placedALine || kept[i] > 0;
      double left = static_cast<double>(item.Lines.size() - kept[i]) * item.LineHeight + 2 * kMemoPadding;
      rest.Height = std::max(rest.Height, left);
    }
    // Without a kept line, or when the rest is as tall as the band, another page would make no
    // progress, so nothing is split.
    if (!placedALine || rest.Height >= band.Height) return std::nullopt;
    for (size_t i = 0; i < band.Items.size(); ++i) {
      if (!stretching(i)) continue;
      TPreparedItem& item = band.Items[i];
      // The continuation starts at the top of its band with the rest's height; the kept part
      // shrinks to the room left below its top.
      TPreparedItem next = item;
      next.Y = 0;
      next.Height = rest.Height;
      next.Lines.assign(item.Lines.begin() + static_cast<std::ptrdiff_t>(kept[i]), item.Lines.end());
      item.Lines.resize(kept[i]);
      item.Height = std::max(0.0, room - item.Y);
      rest.Items.push_back(std::move(next));
      rest.Sources.push_back(band.Sources[i]);
      rest.Deferred.push_back(nullptr);
    }
    // The band takes exactly the room, so placing it brings `y_` to the footer top.
    band.Height = room;
    return rest;
  }

  // Moves band-relative positions to the page by the left margin and `y`, then advances `y` by the
  // band height.
  void PlaceBand(TMeasuredBand measured, double& y) {
    TPreparedPage& page = result_->Pages.back();
    double left = template_.Page.MarginLeft;
    for (size_t i = 0; i < measured.Items.size(); ++i) {
      TPreparedItem& item = measured.Items[i];
      item.X += left;
      item.Y += y;
      if (measured.Deferred[i]) {
        // The item index is taken before the push, so it names the item about to be added; the
        // snapshot freezes the current records for the later evaluation.
        deferred_.push_back({result_->Pages.size() - 1, page.Items.size(), measured.Sources[i], measured.Deferred[i],
                             context_.Line, context_.TakeSnapshot()});
      }
      page.Items.push_back(std::move(item));
    }
    y += measured.Height;
  }

  // Each memo text is compiled once and cached by object address; errors are prefixed with the
  // memo's name.
  const TReportText& CompiledText(const TReportObject& memo) {
    auto it = texts_.find(&memo);
    if (it != texts_.end()) return *it->second;
    try {
      return *texts_.emplace(&memo, std::make_unique<TReportText>(memo.Text)).first->second;
    } catch (const EReportExpression& e) {
      throw EReportExpression("Memo \"" + memo.Name + "\": " + e.Message());
    }
  }

  // A blank condition means visible. The compiled condition is cached but evaluated on every
  // measure, so it can depend on the current record.
  bool IsVisible(const TReportObject& object) {
    if (object.Visible.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    try {
      auto it = visible_.find(&object);
      if (it == visible_.end()) it = visible_.emplace(&object, std::make_unique<TReportExpression>(object.Visible)).first;
      return it->second->Evaluate(context_).AsBoolean();
    } catch (const EReportExpression& e) {
      throw EReportExpression("Object \"" + object.Name + "\": " + e.Message());
    }
  }

  TMeasuredBand Measure(const TReportBand& band) {
    TMeasuredBand measured;
    measured.Height = band.Height;
    for (const auto& object : band.Objects) {
      if (!IsVisible(*object)) continue;
      TPreparedItem item;
      item.X = object->X;
      item.Y = object->Y;
      item.Width = object->Width;
      item.Height = object->Height;
      item.LineWidth = object->LineWidth;
      const TReportText* deferred = nullptr;
      if (object->Kind == TReportObjectKind::Line) {
        item.Kind = TPreparedKind::Line;
      } else if (object->Kind == TReportObjectKind::Rectangle) {
        item.Kind = TPreparedKind::Rectangle;
      } else {
        item.Kind = TPreparedKind::Text;
        item.Font = object->Font;
        item.HAlign = object->HAlign;
        item.VAlign = object->VAlign;
        item.Frame = object->Frame;
        const TReportText& text = CompiledText(*object);
        if (context_.UsesPageCount(text.Names())) deferred = &text;
        // Pages so far serve as a provisional total, which deferred texts replace later.
        context_.TotalPages = static_cast<int>(result_->Pages.size());
        std::string value;
        try {
          value = text.Evaluate(context_);
        } catch (const EReportExpression& e) {
          throw EReportExpression("Memo \"" + object->Name + "\": " + e.Message());
        }
        // Text wraps inside the memo width less padding on both sides.
        item.Lines = measurer_.Wrap(value, object->Font, object->Width - 2 * kMemoPadding, object->WordWrap);
        item.LineHeight = measurer_.LineHeight(object->Font);
        if (object->Stretch) {
          // Example: 4 lines of 5 mm need 20 mm plus padding; the band grows until the memo's
          // bottom fits.
          double needed = static_cast<double>(item.Lines.size()) * item.LineHeight + 2 * kMemoPadding;
          item.Height = std::max(object->Height, needed);
          measured.Height = std::max(measured.Height, object->Y + item.Height);
        }
      }
      measured.Items.push_back(std::move(item));
      measured.Sources.push_back(object.get());
      measured.Deferred.push_back(deferred);
    }
    // Stretching memos share the band's final height, so the cells of a row stay even.
    double growth = measured.Height - band.Height;
    for (size_t i = 0; i < measured.Items.size(); ++i) {
      const TReportObject& object = *measured.Sources[i];
      if (object.Kind == TReportObjectKind::Memo && object.Stretch) {
        measured.Items[i].Height = std::max(measured.Items[i].Height, object.Height + growth);
      }
    }
    return measured;
  }

  // Each recorded text is evaluated again with the final page total and with its page, line and
  // snapshot restored, then rewrapped into the placed item; its position and height stay as
  // placed.
  void ResolveDeferred() {
    context_.TotalPages = static_cast<int>(result_->Pages.size());
    for (const TDeferredText& deferred : deferred_) {
      context_.Page = static_cast<int>(deferred.Page) + 1;
      context_.Line = deferred.Line;
      context_.Snapshot = &deferred.Snapshot;
      TPreparedItem& item = result_->Pages[deferred.Page].Items[deferred.Item];
      try {
        item.Lines = measurer_.Wrap(deferred.Text->Evaluate(context_), item.Font,
                                    deferred.Memo->Width - 2 * kMemoPadding, deferred.Memo->WordWrap);
      } catch (const EReportExpression& e) {
        throw EReportExpression("Memo \"" + deferred.Memo->Name + "\": " + e.Message());
      }
    }
    context_.Snapshot = nullptr;
  }

  TReportTemplate& template_;
  TLayoutContext context_;
  // Refers to the caller's handler, which outlives the layouter inside PrepareReport.
  const TBeginPageHandler& onBeginPage_;
  TTextMeasurer measurer_;
  std::unique_ptr<TPreparedReport> result_ = std::make_unique<TPreparedReport>();
  std::unordered_map<const TReportObject*, std::unique_ptr<TReportText>> texts_;
  std::unordered_map<const TReportObject*, std::unique_ptr<TReportExpression>> visible_;
  std::vector<TDeferredText> deferred_;
  const TReportBand* title_ = nullptr;
  const TReportBand* pageHeader_ = nullptr;
  const TReportBand* pageFooter_ = nullptr;
  std::vector<const TReportBand*> reprint_;
  double bodyTop_ = 0;
  double pageBottom_ = 0;
  double footerTop_ = 0;
  // Top of the body after the page's fixed bands; PrintBand breaks pages only below it.
  double pageBodyStart_ = 0;
  // Current vertical position in millimetres on the current page.
  double y_ = 0;
};

}  // namespace

// One layouter per call, so compiled texts, caches and deferred texts never carry over between
// reports.
std::unique_ptr<TPreparedReport> PrepareReport(TReportTemplate& reportTemplate, const TReportDataLinks& links,
                                               const TBeginPageHandler& onBeginPage) {
  return TLayouter(reportTemplate, links, onBeginPage).Run();
}

}  // namespace notilo
