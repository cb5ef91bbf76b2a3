# Run by scene.run("setup"): leaves a mark the test reads back.
setupRan = getScene().getNumCharacters() + 1
print("setup ran")
