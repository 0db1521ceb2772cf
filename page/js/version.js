// The program's version, shown in the settings panel's About row. It follows
// the project version in CMakeLists.txt (a unit test holds the two together).

export const APP_VERSION = '1.0.1';
