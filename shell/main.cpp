// Program entry; the main window lands with the game.
int main() { return 0; }
