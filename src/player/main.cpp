// Entry point of the player.
int main(int argc, char** argv) { return 0; }
