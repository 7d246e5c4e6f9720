// The program: the application shell on the GTK 3 + WebKitGTK backend.
#include "framework/gtk/facilities.hpp"
#include "lib/start.hpp"

int main(int argc, char** argv) {
    return velmaris::shell::start_application(argc, argv, velmaris::framework::gtk::make_gtk_facilities);
}
