// A plug-in that loads but enters no class: the about command must then show nothing.
extern "C" int obrelleNoClassPlugin() { return 0; }
