"""A folder queue over a picture library as a user meets it: pictures that sit two levels
below the chosen folder are shown only with "IncludeSubfolders", and a picture copied into a
new subfolder during the show is picked up."""

import os
import shutil

import harness
from harness import E2ETest, key, make_pictures, main, watch_colours

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}


class FolderTreeTest(E2ETest):
    def library(self, s):
        folder = os.path.join(s.root, "pictures")
        deep = os.path.join(folder, "2024", "summer")
        os.makedirs(deep)
        make_pictures(deep, ["red", "lime"])
        return folder

    def start_saver(self, s, queue, include):
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black",
                           "IncludeSubfolders": include})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        return saver

    def end_saver(self, saver):
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

    def test_pictures_two_levels_down_are_shown_only_with_subfolders(self):
        s = self.sandbox()
        folder = self.library(s)
        queue = s.make_queue("tree.qu3", [], folder=folder)

        saver = self.start_saver(s, queue, "False")
        self.assertEqual(set(watch_colours(COLOURS, 3)), {"black"})
        self.end_saver(saver)

        saver = self.start_saver(s, queue, "True")
        seen = watch_colours(COLOURS, 6, until=4)
        self.assertIn("red", seen)
        self.assertIn("lime", seen)
        # A new event folder with a picture in it joins the show.
        blue = make_pictures(s.root, ["blue"])[0]
        os.makedirs(os.path.join(folder, "2025", "spring"))
        shutil.copy(blue, os.path.join(folder, "2025", "spring", "blue.jpg"))
        self.assertIn("blue", watch_colours(COLOURS, 8, until=8))
        self.end_saver(saver)


if __name__ == "__main__":
    main()
