#pragma once
// Display objects: views of model objects, server records and the
// configuration that publish their values as named properties, nearly all of
// them text. Grids, mediators, list views, report datasets and the spreadsheet
// export find these properties by name, so every name and text is fixed.
// Display objects never own the model objects they show; display lists own
// their display objects.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"

namespace notilo {

// Text helpers shared by every display object.
std::string IntToStrOrEmpty(int64_t value);
// 'dd"/"mm"/"yyyy' with a literal "/"; empty for day 0.
std::string DatumToStr(TDateTime date);
std::string BoolToJaNee(bool value);
std::string GeslachtToStr(TGeslacht geslacht);
// FormatPunt of the value; empty for 0.
std::string CurrToStrOrEmpty(TFixed value);
// Case-insensitive order of display texts (lists sorted by name or code).
bool DisplayTextLess(const std::string& a, const std::string& b);
// The regional date separator, taken from the short date format.
char RegionalDateSeparator();
// The class code followed by the class number in at least three digits: the
// sort key of the class-and-number order.
std::string KlasNummerSortKey(const TLid& lid);
// The search key of the surname followed by the first name: the name order's key.
std::string NaamSortKey(const TLeerling& leerling);

}  // namespace notilo

#include "core/mdldisplay_leden.h"
#include "core/mdldisplay_ingave.h"
#include "core/mdldisplay_formule.h"
#include "core/mdldisplay_print.h"
#include "core/mdldisplay_admin.h"
