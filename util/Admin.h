#pragma once

// The process runs with administrator rights.
bool IsUserAdmin();

// The user logged on at the console may administer the machine; false when it can't be told.
bool IsConsoleUserAdmin();
