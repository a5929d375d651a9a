// The guided tours the workspace offers. Targets name `data-tour-id` anchors in the sidebar.
import type { Tour } from "../kit/tour";

export const GET_STARTED_TOUR_ID = "get-started";

export const TOURS: readonly Tour[] = [
  {
    id: GET_STARTED_TOUR_ID,
    title: "Show me around",
    description: "The three things that make Quirn fast.",
    steps: [
      {
        target: "vault",
        title: "Your vaults live here",
        body: "Quirn reads an Obsidian vault straight from disk — your synced OneDrive copy or a Git clone. Add more folders and switch between them here anytime; nothing is ever uploaded.",
        advance: "next",
      },
      {
        target: "search",
        title: "Find any note, fast",
        body: "Press ⌘K from anywhere — or click here — to jump to any note by name. Results narrow as you type, and Enter opens the top hit.",
        advance: "next",
      },
      {
        target: "nav-chat",
        title: "Ask, don't scroll",
        body: "Chat answers questions grounded in your whole vault and cites the notes it used, so you can jump straight to the source. That's it — you're set.",
        advance: "next",
      },
    ],
  },
];

export function findTour(id: string): Tour | undefined {
  return TOURS.find((t) => t.id === id);
}
