// Every QtWebEngineWidgets header includes this one first. This folder is on the
// include path of vantrel_core and of the widget-free tests, ahead of Qt's
// own, so a widget or browser header there fails to compile.
#error "QtWebEngineWidgets in widget-free code: vantrel_core and its tests need no widget or browser header"
