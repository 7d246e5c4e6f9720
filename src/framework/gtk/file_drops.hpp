// Files dragged onto a window reach the page as events of that window, with
// their paths, instead of being opened by the web view:
//
//   velmaris://drag-enter  {paths, position}   a file drag entered the window
//   velmaris://drag-over   {position}          it moved
//   velmaris://drag-drop   {paths, position}   the files were dropped
//   velmaris://drag-leave  null                it left, or the drag was cancelled
//
// position is {x, y} in the page's CSS pixels. Other drags (text, links
// inside the page) stay with the web view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"

typedef struct _GtkWidget GtkWidget;

namespace velmaris::framework::gtk {

inline constexpr const char* kDragEnterEvent = "velmaris://drag-enter";
inline constexpr const char* kDragOverEvent = "velmaris://drag-over";
inline constexpr const char* kDragDropEvent = "velmaris://drag-drop";
inline constexpr const char* kDragLeaveEvent = "velmaris://drag-leave";

// Receives each drag event; `dropped` holds the paths only for a drop.
using DropSink = std::function<void(const char* event, core::Json payload, const std::vector<std::string>& dropped)>;

// Handles file drags on `widget` for the widget's life.
void take_file_drops(GtkWidget* widget, DropSink sink);

// "file:///tmp/a%20b.png" lines of a text/uri-list → "/tmp/a b.png"; other schemes are skipped.
std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris);

}  // namespace velmaris::framework::gtk
