// The main window (being built).
