/*
 * Wraps a byte string as the only stream of an OLE2 compound file, written by libgsf into a memory
 * output. TGObjectPtr releases each GObject with g_object_unref when it leaves scope, and every
 * failed step is raised as ESpreadsheetError, carrying the GError message when there is one. The
 * child stream, the OLE file and the memory sink are closed in that order before the sink's bytes
 * are copied out.
 */
#include "sheet/olestorage.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

#include "sheet/workbook.h"

namespace notilo {

namespace {

struct TGObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

[[noreturn]] void RaiseOleError(GsfOutput* output) {
  const GError* error = output != nullptr ? gsf_output_error(output) : nullptr;
  throw ESpreadsheetError(error != nullptr ? error->message : "the OLE2 container could not be written");
}

void CloseOrRaise(GsfOutput* output) {
  if (!gsf_output_is_closed(output) && !gsf_output_close(output)) RaiseOleError(output);
}

}  // namespace

std::string BuildOleFile(const char* streamName, std::string_view data) {
  static std::once_flag initialised;
  // call_once runs gsf_init a single time per process, even when several threads build files at
  // once.
  std::call_once(initialised, [] { gsf_init(); });

  TGObjectPtr<GsfOutput> sink(gsf_output_memory_new());
  if (!sink) RaiseOleError(nullptr);
  TGObjectPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
  if (!ole) RaiseOleError(sink.get());
  TGObjectPtr<GsfOutput> stream(gsf_outfile_new_child(ole.get(), streamName, FALSE));
  if (!stream) RaiseOleError(GSF_OUTPUT(ole.get()));
  if (!gsf_output_write(stream.get(), data.size(), reinterpret_cast<const guint8*>(data.data())))
    RaiseOleError(stream.get());
  CloseOrRaise(stream.get());
  CloseOrRaise(GSF_OUTPUT(ole.get()));
  CloseOrRaise(sink.get());
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
  return std::string(reinterpret_cast<const char*>(bytes), size_t(gsf_output_size(sink.get())));
}

}  // namespace notilo
