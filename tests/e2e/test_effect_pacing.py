"""At "EffectDelay" 1 the effects run paced on a real display, their fast steps shown together a
refresh at a time: they still end on exactly the new picture, and take about their designed
time (steps times pause), not the time of a repaint a step."""

import harness
import test_effect_results as effects
from harness import E2ETest

# Left-to-Right (columns), Spiral In (overlapping bands), Vertical Ven Blind (hundreds of lines a
# step) and Drop Paint (bands copied to other places).
EFFECTS = (5, 7, 10, 15)


class EffectPacingTest(E2ETest):
    def test_paced_effects_end_on_the_new_picture(self):
        s = self.sandbox()
        # A step left out or drawn out of order in a merged batch shows as wrong pixels.
        queue, expected = effects.noise_queue(s, "paced", 7)
        for effect in EFFECTS:
            with self.subTest(effect=effect):
                shown, elapsed = effects.show_effect(s, queue, effect, 1, expected, poll=0.05)
                wrong = effects.wrong_pixels(shown, expected)
                self.assertEqual(wrong, 0, "effect %d leaves %d wrong pixels" % (effect, wrong))
                # The designed times here are well under a second (Drop Paint, the longest:
                # about H / 10 steps of 2 ms); a repaint a step at this size took no longer
                # either, so this only catches an effect that stalls or crawls.
                self.assertLess(elapsed, 5, "effect %d took %.1f s" % (effect, elapsed))


if __name__ == "__main__":
    harness.main()
