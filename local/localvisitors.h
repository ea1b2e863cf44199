#pragma once
// The visitor groups of local mode: the class-named groups that the model runs
// there, the named save groups that run in either mode, and the opening and
// closing of a gradebook file.
#include <string>

namespace notilo {

// In local mode (GRemoteMode false): registers the class-named groups (class
// name + "Read", "ReadThis", "ReadPK", "Save") of every stored class, takes
// over the named save groups that run in either mode, and the opening and
// closing of gradebooks. Each group is replaced, so it may run again; in
// remote mode it does nothing.
void RegisterLocalVisitors();

// Opens the file (made with the tables when `create` and missing) and makes a
// new gradebook loaded from it current; a new file gets the default settings.
void OpenLocalNotilo(const std::string& fileName, bool create);
// Lets go of the open file.
void CloseLocalNotilo();

// The name and school year a gradebook file holds, read without writing to it
// or waiting for another program that has it open; false when it holds none.
bool ReadLocalNotiloTitle(const std::string& fileName, std::string& name, int& schooljaar);

}  // namespace notilo
