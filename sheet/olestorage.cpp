#include "sheet/olestorage.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

#include "base/format.h"
#include "sheet/workbook.h"

namespace notilo {

namespace {

struct TGObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

[[noreturn]] void RaiseOleError(const std::string& path, const char* detail) {
  throw ESpreadsheetError(Format("Kon het rekenblad \"%s\" niet schrijven: %s", path.c_str(),
                                 detail != nullptr ? detail : "onbekende fout"));
}

void CloseOrRaise(GsfOutput* output, const std::string& path) {
  if (gsf_output_is_closed(output)) return;
  if (!gsf_output_close(output)) {
    const GError* error = gsf_output_error(output);
    RaiseOleError(path, error != nullptr ? error->message : nullptr);
  }
}

}  // namespace

void WriteOleFile(const std::string& path, const char* streamName, std::string_view data) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { gsf_init(); });

  GError* error = nullptr;
  TGObjectPtr<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), &error));
  if (!sink) {
    const std::string detail = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    RaiseOleError(path, detail.empty() ? nullptr : detail.c_str());
  }
  TGObjectPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
  if (!ole) RaiseOleError(path, nullptr);
  TGObjectPtr<GsfOutput> stream(gsf_outfile_new_child(ole.get(), streamName, FALSE));
  if (!stream) RaiseOleError(path, nullptr);
  if (!gsf_output_write(stream.get(), data.size(), reinterpret_cast<const guint8*>(data.data()))) {
    const GError* writeError = gsf_output_error(stream.get());
    RaiseOleError(path, writeError != nullptr ? writeError->message : nullptr);
  }
  CloseOrRaise(stream.get(), path);
  CloseOrRaise(GSF_OUTPUT(ole.get()), path);
  CloseOrRaise(sink.get(), path);
}

}  // namespace notilo
